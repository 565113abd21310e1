#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "qt_test_app.h"

namespace varneo::app {
namespace {

// Each test has its own session folder, so the guard's socket is its own.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
  }
  QString lock_file() const { return QDir(runtime_.path()).filePath(QStringLiteral("instance.lock")); }
  QTemporaryDir runtime_;
  const QString identifier_ = QStringLiteral("site.pellmar.varneo");
};

TEST_F(SingleInstanceTest, SocketIsNamedFromTheIdentifierAndTheUser) {
  EXPECT_EQ(single_instance_socket_name(identifier_),
            QDir(runtime_.path()).filePath(QStringLiteral("site.pellmar.varneo-%1-instance").arg(getuid())));
}

TEST_F(SingleInstanceTest, ASecondClaimHandsItsArgumentsAndFolderToTheFirst) {
  SingleInstanceGuard first(identifier_, lock_file());
  ASSERT_EQ(first.claim({QStringLiteral("varneo")}, QStringLiteral("/")), SingleInstanceGuard::Role::Primary);

  QStringList got_arguments;
  QString got_folder;
  int calls = 0;
  QObject::connect(&first, &SingleInstanceGuard::secondInstance, [&](const QStringList& a, const QString& f) {
    got_arguments = a;
    got_folder = f;
    ++calls;
  });

  // The second process blocks until the first has taken the message over,
  // so it runs beside the first one's event loop.
  Result<SingleInstanceGuard::Role> second_role = fail("not run");
  std::thread second([&] {
    SingleInstanceGuard guard(identifier_, lock_file());
    second_role = guard.claim({QStringLiteral("varneo"), QStringLiteral("--flag"), QStringLiteral("é ü")},
                              QStringLiteral("/tmp/some folder"));
  });
  EXPECT_TRUE(testing::wait_until([&] { return calls == 1; }));
  second.join();

  ASSERT_TRUE(second_role) << second_role.error();
  EXPECT_EQ(*second_role, SingleInstanceGuard::Role::HandedOver);
  EXPECT_EQ(got_arguments, (QStringList{"varneo", "--flag", "é ü"}));
  EXPECT_EQ(got_folder, QStringLiteral("/tmp/some folder"));
}

TEST_F(SingleInstanceTest, ASocketLeftByADeadProcessDoesNotStopTheStart) {
  QFile leftover(single_instance_socket_name(identifier_));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();

  SingleInstanceGuard guard(identifier_, lock_file());
  const auto role = guard.claim({}, QStringLiteral("/"));
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, SingleInstanceGuard::Role::Primary);
}

}  // namespace
}  // namespace varneo::app
