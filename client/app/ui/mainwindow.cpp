#include "app/ui/mainwindow.h"

#include "common/irctext.h"
#include "app/engine.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTime>

namespace quillon {

Tmainform::Tmainform(Engine& engine, QWidget* parent) : QMainWindow(parent), m_engine(engine)
{
    resize(800, 600);
    setWindowTitle(QStringLiteral("Quillon"));

    auto* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exitAction = fileMenu->addAction(QStringLiteral("E&xit"));
    exitAction->setShortcut(QKeySequence(Qt::Key_F10));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    m_bottomTabs = new QTabWidget(this);
    m_messages = new QPlainTextEdit(m_bottomTabs);
    m_messages->setReadOnly(true);
    m_messages->setMaximumBlockCount(5000);
    m_messages->setFont(QFont(QStringLiteral("monospace")));
    m_bottomTabs->addTab(m_messages, QStringLiteral("Messages"));
    setCentralWidget(m_bottomTabs);

    connect(&m_engine, &Engine::messageLogged, this, &Tmainform::AppendMessage);
}

void Tmainform::AppendMessage(const QString& text)
{
    // Plain text only: lines from the network are never taken as markup.
    m_messages->appendPlainText(QTime::currentTime().toString(QStringLiteral("[hh:mm] "))
                                + StripIrcCodes(text));
}

} // namespace quillon
