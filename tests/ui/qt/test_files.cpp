/*
 * Writes and reads whole files in the test folder, and holds an exclusive, non-blocking flock on a
 * file for a HeldFile's lifetime, so that another lock on the same file fails while it lives.
 */
#include "test_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <stdexcept>

QString TestFolder::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = Path(name);
    QFile file(path);
    // A short write counts as a failure, just as a failed open does, so a test never goes on with
    // a truncated file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write test file " + path.toStdString());
    }
    return path;
}

QByteArray TestFolder::Read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

HeldFile::HeldFile(const QString& path) : fd_(::open(path.toUtf8().constData(), O_RDONLY)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("cannot hold " + path.toStdString());
    }
}

HeldFile::~HeldFile() {
    ::close(fd_);
}
