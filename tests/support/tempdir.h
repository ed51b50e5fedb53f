#pragma once

#include <QString>
#include <QTemporaryDir>

namespace quillon::test {

// A fresh folder for one test, removed when the test ends.
class TempDir
{
public:
    TempDir();
    QString path() const;
    QString filePath(const QString& name) const;
    // Writes bytes to a file below the folder (parents created) and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

} // namespace quillon::test
