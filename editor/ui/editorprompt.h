#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace quillon::veldtan {

// Everything the editor's window asks the user: message boxes, file names
// and its own dialogs. The window never opens one itself, so tests answer
// through a scripted prompt and run offscreen without modal loops.
class EditorPrompt
{
public:
    enum class Answer { Yes, No, Cancel };
    enum class Icon { Information, Question, Error };

    virtual ~EditorPrompt() = default;

    // Yes/No, or Yes/No/Cancel when `withCancel`.
    virtual Answer Ask(const QString& title, const QString& text, bool withCancel) = 0;
    virtual void Tell(Icon icon, const QString& title, const QString& text) = 0;
    // "" when the user cancels. Filters are in the editor's "text|pattern|..." form.
    virtual QString OpenFileName(const QString& title, const QString& filters) = 0;
    // *filterIndex is the default type on entry and the chosen one on return.
    virtual QString SaveFileName(const QString& title, const QString& filters, const QString& defaultName,
                                 int* filterIndex) = 0;
    // Runs a dialog the window has set up; true for OK.
    virtual bool Run(QDialog& dialog) = 0;
};

// Answers with message boxes, file dialogs and modal dialogs.
class MessageBoxEditorPrompt : public EditorPrompt
{
public:
    explicit MessageBoxEditorPrompt(QWidget* parent) : m_parent(parent) {}

    Answer Ask(const QString& title, const QString& text, bool withCancel) override;
    void Tell(Icon icon, const QString& title, const QString& text) override;
    QString OpenFileName(const QString& title, const QString& filters) override;
    QString SaveFileName(const QString& title, const QString& filters, const QString& defaultName,
                         int* filterIndex) override;
    bool Run(QDialog& dialog) override;

private:
    QWidget* m_parent;
};

// "name (a.xml;b.ini)|a.xml;b.ini|..." as file dialog filters: "name (a.xml b.ini)".
QStringList FileDialogFilters(const QString& filters);

} // namespace quillon::veldtan
