// Real files in a fresh temporary folder, and a lock on one of them that
// stands for another program holding it open.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TestFolder {
  public:
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Write(const QString& name, const QByteArray& bytes) const;
    static QByteArray Read(const QString& path);

  private:
    QTemporaryDir dir_;
};

// Holds an exclusive flock on a file for its lifetime, as a program that
// has the file open would.
class HeldFile {
  public:
    explicit HeldFile(const QString& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

  private:
    int fd_;
};
