#include "app/single_instance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varneo::app {
namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kHandOverTimeoutMs = 10000;
constexpr int kLockTimeoutMs = 15000;
constexpr qint64 kMaxMessageBytes = 1 << 20;
constexpr char kAck = '\x01';

QString user_key() {
#ifdef _WIN32
  wchar_t name[256];
  DWORD size = 256;
  if (GetUserNameW(name, &size)) return QString::fromWCharArray(name, static_cast<int>(size) - 1);
  return QStringLiteral("user");
#else
  return QString::number(getuid());
#endif
}

QByteArray frame(const QStringList& arguments, const QString& working_folder) {
  QJsonObject message;
  message.insert(QStringLiteral("args"), QJsonArray::fromStringList(arguments));
  message.insert(QStringLiteral("cwd"), working_folder);
  const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
  QByteArray out(4, '\0');
  qToBigEndian(static_cast<quint32>(body.size()), out.data());
  return out + body;
}

}  // namespace

QString single_instance_name(const QString& identifier) {
  return identifier + QLatin1Char('-') + user_key() + QStringLiteral("-instance");
}

QString single_instance_socket_name(const QString& identifier) {
  const QString base = single_instance_name(identifier);
#ifdef _WIN32
  return base;  // a named pipe; the user is part of the name
#else
  // The user's session folder when there is one, else the temporary folder.
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
  return QDir(folder).filePath(base);
#endif
}

SingleInstanceGuard::SingleInstanceGuard(const QString& identifier, const QString& lock_file, QObject* parent)
    : QObject(parent), name_(single_instance_socket_name(identifier)), lock_file_(lock_file) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::accept_connection);
}

Result<SingleInstanceGuard::Role> SingleInstanceGuard::claim(const QStringList& arguments,
                                                             const QString& working_folder) {
  // Two processes started together must not both become the first one.
  if (QDir::isRelativePath(lock_file_))
    return fail("the single-instance lock " + lock_file_.toStdString() + " is not an absolute path");
  QLockFile lock(lock_file_);
  if (!lock.tryLock(kLockTimeoutMs))
    return fail("the single-instance lock " + lock.fileName().toStdString() + " is held by another process");

  QLocalSocket socket;
  socket.connectToServer(name_);
  if (socket.waitForConnected(kConnectTimeoutMs)) {
    socket.write(frame(arguments, working_folder));
    socket.flush();
    // The running instance answers once it has taken the message over.
    while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(kHandOverTimeoutMs)) {
    }
    if (socket.bytesAvailable() < 1)
      return fail("the running instance did not answer: " + socket.errorString().toStdString());
    return Role::HandedOver;
  }

  // Nobody listens: a socket file left by a process that died is removed.
  QLocalServer::removeServer(name_);
  if (!server_.listen(name_))
    return fail("could not listen on " + name_.toStdString() + ": " + server_.errorString().toStdString());
  return Role::Primary;
}

void SingleInstanceGuard::accept_connection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    auto* buffer = new QByteArray;
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() < 4) return;
      const quint32 length = qFromBigEndian<quint32>(buffer->constData());
      if (length > kMaxMessageBytes) return socket->abort();
      if (buffer->size() < static_cast<qsizetype>(4 + length)) return;
      const QJsonObject message = QJsonDocument::fromJson(buffer->mid(4, length)).object();
      socket->write(&kAck, 1);
      socket->flush();
      socket->disconnectFromServer();
      QStringList arguments;
      for (const QJsonValue& v : message.value(QStringLiteral("args")).toArray()) arguments << v.toString();
      emit secondInstance(arguments, message.value(QStringLiteral("cwd")).toString());
    });
    timer->start(kHandOverTimeoutMs);
  }
}

}  // namespace varneo::app
