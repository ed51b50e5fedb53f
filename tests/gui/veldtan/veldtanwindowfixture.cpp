/*
 * Builds a VeldtanWindow around a ScriptedPrompt, writes server lists into a fresh folder in one
 * of two formats, opens them in the window, and finds the window's widgets by object name. SetUp
 * keeps a raw pointer to the prompt before handing it to the window, so every later check of
 * questions, messages and scripted answers reads that same prompt. TearDown fails the test if any
 * scripted answer or dialog is left unused, and only then destroys the window.
 */
#include "veldtanwindowfixture.h"

#include "core/stringcipher.h"
#include "formats/bottlerfile.h"
#include "formats/xmlserverfile.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace quillon::veldtan::test {

void VeldtanWindowFixture::SetUp()
{
    // The prompt is moved into the window, so m_prompt is a borrowed pointer and is valid only
    // while m_window exists.
    auto prompt = std::make_unique<ScriptedPrompt>();
    m_prompt = prompt.get();
    m_window = std::make_unique<VeldtanWindow>(std::move(prompt));
    m_window->show();
}

void VeldtanWindowFixture::TearDown()
{
    // A leftover scripted answer means the test expected a question that the window never asked.
    EXPECT_TRUE(m_prompt->Answers.empty()) << "questions expected but not asked";
    EXPECT_TRUE(m_prompt->Dialogs.empty()) << "dialogs expected but not run";
    // The window goes last because m_prompt points into the prompt the window was given; the
    // checks above must run before this reset.
    m_window.reset();
}

QString VeldtanWindowFixture::WriteList(const QString& name, TVeldtanDB& db) const
{
    // Only the exact suffix "ini" selects the Bottler file, stamped with the current time. Any
    // other suffix, or none, writes the XML list in its Current form with the default cipher
    // passphrase.
    const QByteArray bytes = QFileInfo(name).suffix() == QLatin1String("ini")
                                 ? BottlerFile::Write(db, QDateTime::currentDateTime())
                                 : XmlServerFile::Write(db, XmlServerFile::Form::Current, DefaultCipherPassphrase());
    return m_dir.write(name, bytes);
}

QString VeldtanWindowFixture::OpenNumbered(int count, const QString& name)
{
    TVeldtanDB db;
    for (int i = 1; i <= count; ++i) {
        // The number is zero-padded to at least two digits: i=3 gives "03" and i=12 gives "12". A
        // field width is only a minimum, so i=100 gives "100".
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        auto item = TVeldtanDB::NewItem();
        item->Name = QStringLiteral("net") + number;
        item->Server = QStringLiteral("irc.net") + number + QStringLiteral(".test");
        // The ports start one above 6666: i=1 gives "6667" and i=2 gives "6668".
        item->Port = QString::number(6666 + i);
        item->AutoConnect = QStringLiteral("true");
        item->Reconnect = QStringLiteral("true");
        // Each network gets "#aNN" with no key and flag "true", and "#bNN" with the key "key" and
        // flag "false".
        TVeldtanDB::AddChannel(QStringLiteral("#a") + number, {}, *item, QStringLiteral("true"));
        TVeldtanDB::AddChannel(QStringLiteral("#b") + number, QStringLiteral("key"), *item, QStringLiteral("false"));
        db.Append(std::move(item));
    }
    const QString path = WriteList(name, db);
    // EXPECT rather than ASSERT, so the path is still returned and the test goes on when opening
    // fails.
    EXPECT_TRUE(m_window->OpenFile(path, false));
    return path;
}

QListWidget* VeldtanWindowFixture::List() const
{
    // findChild returns nullptr when no widget has this name, and none of these lookups check
    // that; only Type asserts on it.
    return m_window->findChild<QListWidget*>(QStringLiteral("networkList"));
}

QTreeWidget* VeldtanWindowFixture::Channels() const
{
    return m_window->findChild<QTreeWidget*>(QStringLiteral("channelList"));
}

QLineEdit* VeldtanWindowFixture::Field(const char* name) const
{
    return m_window->findChild<QLineEdit*>(QLatin1String(name));
}

QCheckBox* VeldtanWindowFixture::Check(const char* name) const
{
    return m_window->findChild<QCheckBox*>(QLatin1String(name));
}

QPushButton* VeldtanWindowFixture::Button(const char* name) const
{
    return m_window->findChild<QPushButton*>(QLatin1String(name));
}

void VeldtanWindowFixture::Type(const char* field, const QString& text) const
{
    QLineEdit* edit = Field(field);
    ASSERT_NE(edit, nullptr) << field;
    // Ctrl+A selects the existing text so that Backspace clears it before the new text is typed.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

QStringList VeldtanWindowFixture::ChannelColumn() const
{
    QStringList names;
    // Only top-level items are read, and only their first column.
    for (int i = 0; i < Channels()->topLevelItemCount(); ++i)
        names.append(Channels()->topLevelItem(i)->text(0));
    return names;
}

QStringList VeldtanWindowFixture::Questions() const
{
    QStringList texts;
    // The texts are returned in the order in which the prompt recorded them.
    for (const auto& question : m_prompt->Asked)
        texts.append(question.Text);
    return texts;
}

QStringList VeldtanWindowFixture::Messages() const
{
    QStringList texts;
    for (const auto& message : m_prompt->Told)
        texts.append(message.Text);
    return texts;
}

} // namespace quillon::veldtan::test
