#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include "common/result.h"

namespace varneo::app {

// The guard's bare name, made from the identifier and the user, so that each
// user session has its own instance.
QString single_instance_name(const QString& identifier);

// Full name of the guard's local socket.
QString single_instance_socket_name(const QString& identifier);

// One instance per user session. The first process listens on a local socket;
// a later one hands its arguments and working folder over and is told to end.
class SingleInstanceGuard : public QObject {
  Q_OBJECT

 public:
  enum class Role { Primary, HandedOver };

  // lock_file: an absolute path (platform::single_instance_lock_path) that
  // keeps two starts from both becoming the first.
  SingleInstanceGuard(const QString& identifier, const QString& lock_file, QObject* parent = nullptr);

  // Blocks for at most a few seconds; safe before any window exists.
  Result<Role> claim(const QStringList& arguments, const QString& working_folder);

 signals:
  void secondInstance(const QStringList& arguments, const QString& working_folder);

 private:
  void accept_connection();

  QString name_;
  QString lock_file_;
  QLocalServer server_;
};

}  // namespace varneo::app
