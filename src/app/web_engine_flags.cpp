#include "app/web_engine_flags.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace varneo::app {

void add_web_engine_flags() {
  static constexpr char kName[] = "QTWEBENGINE_CHROMIUM_FLAGS";
  QByteArray flags = qgetenv(kName);
  for (const QByteArray& flag : {QByteArray("--process-per-site")}) {
    if (flags.split(' ').contains(flag)) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  }
  qputenv(kName, flags);
}

}  // namespace varneo::app
