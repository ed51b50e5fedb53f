#pragma once

#include <QMainWindow>

class QPlainTextEdit;
class QTabWidget;

namespace quillon {

class Engine;

// The main window: presents the engine. For now the bottom page control with
// the main message log; the network tree, queue and child windows follow.
class Tmainform : public QMainWindow
{
    Q_OBJECT

public:
    explicit Tmainform(Engine& engine, QWidget* parent = nullptr);

private:
    void AppendMessage(const QString& text);

    Engine& m_engine;
    QTabWidget* m_bottomTabs = nullptr;
    QPlainTextEdit* m_messages = nullptr;
};

} // namespace quillon
