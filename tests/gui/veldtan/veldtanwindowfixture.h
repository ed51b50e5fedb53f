#pragma once

#include "db/veldtandb.h"
#include "scriptedprompt.h"
#include "support/tempdir.h"
#include "ui/veldtanwindow.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace quillon::veldtan::test {

// The editor's window with a scripted prompt, and server files written into
// a fresh folder.
class VeldtanWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the list as the client's XML (".xml") or Bottler's file (".ini").
    QString WriteList(const QString& name, TVeldtanDB& db) const;
    // Networks "net01".."netNN" on irc.netNN.test with ports 6667, 6668, ...
    // and channels "#aNN" and "#bNN"; opened in the window.
    QString OpenNumbered(int count, const QString& name = QStringLiteral("list.xml"));

    QListWidget* List() const;
    QTreeWidget* Channels() const;
    QLineEdit* Field(const char* name) const;
    QCheckBox* Check(const char* name) const;
    QPushButton* Button(const char* name) const;
    // Types into a field as a user does: everything selected, then the text.
    void Type(const char* field, const QString& text) const;
    QStringList ChannelColumn() const;
    // Every question asked so far, as text.
    QStringList Questions() const;
    QStringList Messages() const;

    quillon::test::TempDir m_dir;
    ScriptedPrompt* m_prompt = nullptr;
    std::unique_ptr<VeldtanWindow> m_window;
};

} // namespace quillon::veldtan::test
