/*
 * Answers the editor's prompt interface with Qt message boxes, file dialogs and modal dialog
 * loops, all parented to the window given at construction. It also converts the editor's
 * "text|pattern" filter strings into the form QFileDialog expects, which both file-name methods
 * use.
 */
#include "ui/editorprompt.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace quillon::veldtan {

QStringList FileDialogFilters(const QString& filters)
{
    const QStringList parts = filters.split(u'|');
    QStringList result;
    // Parts are read as text/pattern pairs; a trailing text with no pattern after it is dropped.
    // "Lists (a.xml;b.ini)|a.xml;b.ini" becomes "Lists (a.xml b.ini)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts.at(i);
        // The text names its patterns already; the dialog needs them blank-separated.
        const int open = text.lastIndexOf(u'(');
        // Only a "(" after the first character cuts the text, so a text that starts with "(" is
        // kept whole before the patterns are appended.
        if (open > 0) text = text.left(open).trimmed();
        QString patterns = parts.at(i + 1);
        patterns.replace(u';', u' ');
        result.append(text + QStringLiteral(" (") + patterns + u')');
    }
    return result;
}

EditorPrompt::Answer MessageBoxEditorPrompt::Ask(const QString& title, const QString& text, bool withCancel)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    const auto answer = QMessageBox::question(m_parent, title, text, buttons);
    if (answer == QMessageBox::Yes) return Answer::Yes;
    if (answer == QMessageBox::No) return Answer::No;
    // Any other result, such as closing the box, is Cancel when Cancel was offered and No
    // otherwise.
    return withCancel ? Answer::Cancel : Answer::No;
}

void MessageBoxEditorPrompt::Tell(Icon icon, const QString& title, const QString& text)
{
    if (icon == Icon::Error)
        QMessageBox::critical(m_parent, title, text);
    else
        QMessageBox::information(m_parent, title, text);
}

QString MessageBoxEditorPrompt::OpenFileName(const QString& title, const QString& filters)
{
    return QFileDialog::getOpenFileName(m_parent, title, {}, FileDialogFilters(filters).join(QStringLiteral(";;")));
}

QString MessageBoxEditorPrompt::SaveFileName(const QString& title, const QString& filters,
                                             const QString& defaultName, int* filterIndex)
{
    const QStringList list = FileDialogFilters(filters);
    // An index outside the list gives an empty string here, so no filter is preselected.
    QString selected = list.value(*filterIndex);
    const QString path =
        QFileDialog::getSaveFileName(m_parent, title, defaultName, list.join(QStringLiteral(";;")), &selected);
    *filterIndex = std::max(0, int(list.indexOf(selected)));
    return path;
}

bool MessageBoxEditorPrompt::Run(QDialog& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

} // namespace quillon::veldtan
