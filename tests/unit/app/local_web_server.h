#pragma once

// A web server on 127.0.0.1 for the page tests: each path answers with a fixed
// status, type and body, so pages can navigate for real (to another document,
// a download, an empty answer). "http://localhost:PORT" reaches the same
// server under another origin.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace varneo::app::testing {

class LocalWebServer : public QObject {
 public:
  struct Response {
    int status = 200;
    QByteArray type = "text/html; charset=utf-8";
    QByteArray body;
    QByteArray extra_headers;  // complete lines, each ending in CR LF
  };

  LocalWebServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(*socket); });
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }

  quint16 port() const { return server_.serverPort(); }
  QString origin(const QString& host = QStringLiteral("127.0.0.1")) const {
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
  }
  void set(const QString& path, Response response) { responses_[path] = std::move(response); }
  const QStringList& served() const { return served_; }

 private:
  void answer(QTcpSocket& socket) {
    QByteArray& request = pending_[&socket];
    request += socket.readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    pending_.remove(&socket);
    const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
    served_ << path;
    const auto it = responses_.find(path);
    const Response r = it == responses_.end() ? Response{404, "text/plain", "not found", {}} : *it;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
    if (r.status != 204) {
      out += "Content-Type: " + r.type + "\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    }
    out += "Cache-Control: no-store\r\nConnection: close\r\n" + r.extra_headers + "\r\n";
    if (r.status != 204) out += r.body;
    socket.write(out);
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QString, Response> responses_;
  QMap<QTcpSocket*, QByteArray> pending_;
  QStringList served_;
};

}  // namespace varneo::app::testing
