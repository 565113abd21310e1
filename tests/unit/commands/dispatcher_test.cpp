/*
 * Tests Dispatcher, which looks up an invoke by exact name in a CommandTable and decodes its
 * arguments. It runs the body by the row's Form: Sync on the calling thread before handle_invoke
 * returns, and Async and AsyncBlocking as Runtime jobs off that thread. Each call is answered once
 * through its ReplyCallback, and an exception from a body becomes an error reply. That reply is
 * put into the row's abort text when the row has one. Meeting shows that blocking bodies overlap,
 * and Replies counts every answer per id so that a second answer would show.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "commands/runtime.h"

namespace varneo::commands {
namespace {

using namespace std::chrono_literals;

// Lets N bodies meet; reports whether they all arrived in time, which only
// happens when they run at the same time.
class Meeting {
 public:
  explicit Meeting(int n) : expected_(n) {}
  // Counts this arrival and wakes the others, then waits up to 10 s for all n. It returns false on
  // timeout, so a body that ran alone gets false.
  bool arrive() {
    std::unique_lock lock(m_);
    ++arrived_;
    cv_.notify_all();
    return cv_.wait_for(lock, 10s, [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int expected_;
  int arrived_ = 0;
};

// Counts every reply per call id, so a second answer shows up.
class Replies {
 public:
  // The promise is created before the callback exists, so wait can find it. Only the first reply
  // fulfils it and later ones are only counted, because a second set_value on a promise throws.
  ReplyCallback expect(std::string id) {
    {
      std::lock_guard lock(m_);
      promises_[id];
    }
    return [this, id](Reply r) {
      std::lock_guard lock(m_);
      if (++counts_[id] == 1) promises_[id].set_value(std::move(r));
    };
  }
  // The future is taken under the lock but waited on outside it, so reply callbacks can still take
  // the lock. get_future may be called only once per id.
  Reply wait(const std::string& id) {
    std::future<Reply> f;
    {
      std::lock_guard lock(m_);
      f = promises_[id].get_future();
    }
    EXPECT_EQ(f.wait_for(20s), std::future_status::ready) << id;
    return f.get();
  }
  int count(const std::string& id) {
    std::lock_guard lock(m_);
    return counts_[id];
  }

 private:
  std::mutex m_;
  std::map<std::string, std::promise<Reply>> promises_;
  std::map<std::string, int> counts_;
};

// Every call comes from a window labelled "main", and the JSON text must parse because the result
// is dereferenced without a check.
Call call_with(std::string_view json, ReplyCallback reply) {
  return Call{{"main", "https://www.pellmar.site/desktop-start"}, *Payload::parse(json), std::move(reply)};
}

class DispatcherTest : public ::testing::Test {
 protected:
  // "meet" replies "<taskId> met" only when both of its bodies meet, which needs them to run at
  // the same time. The "{}" in an abort text is filled with the exception's message.
  DispatcherTest() {
    table.add({"meet",
               {{"taskId", ArgKind::Text}},
               Form::AsyncBlocking,
               [this](AppHandle&, const Caller&, const Args& a) -> Reply {
                 ++bodies_run;
                 return JsonText{meeting.arrive() ? "\"" + a.text(0) + " met\"" : "\"alone\""};
               },
               "La création du Work File a quitté de façon inattendue: {}"});
    table.add(
        {"boom",
         {},
         Form::AsyncBlocking,
         [](AppHandle&, const Caller&, const Args&) -> Reply { throw std::runtime_error("disk on fire"); },
         "La création du Work File a quitté de façon inattendue: {}"});
    table.add({"boom_plain", {}, Form::AsyncBlocking, [](AppHandle&, const Caller&, const Args&) -> Reply {
                 throw std::runtime_error("disk on fire");
               }});
    table.add({"boom_worker",
               {{"notice", ArgKind::Text}},
               Form::Async,
               [](AppHandle&, const Caller&, const Args&) -> Reply { throw std::logic_error("bad state"); }});
    table.add({"boom_sync", {}, Form::Sync, [](AppHandle&, const Caller&, const Args&) -> Reply {
                 throw std::runtime_error("oops");
               }});
    table.add({"worker_thread", {}, Form::Async, [this](AppHandle&, const Caller& c, const Args&) -> Reply {
                 on_main_thread = std::this_thread::get_id() == main_thread;
                 return JsonText{"\"" + c.window_label + "\""};
               }});
    table.add({"after", {}, Form::AsyncBlocking, [](AppHandle&, const Caller&, const Args&) -> Reply {
                 return json_bool(true);
               }});
    table.add({"sync_error", {}, Form::Sync, [](AppHandle&, const Caller&, const Args&) -> Reply {
                 return fail("Aucun fichier local n'est relié à cette Task.\nLigne « deux »");
               }});
  }

  CommandTable table;
  AppHandle handle;
  Replies replies;
  // Sized for the two "meet" calls in the overlap test.
  Meeting meeting{2};
  // Atomic because bodies run on pool threads while the test thread reads these.
  std::atomic<int> bodies_run = 0;
  // Taken while the fixture is built on the test thread, which is the thread that calls
  // handle_invoke.
  std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<bool> on_main_thread = true;
  // Last, so its jobs finish before the members they use go.
  Runtime runtime;
  // Declared after runtime because it is built from it.
  Dispatcher dispatcher{handle, table, runtime};
};

TEST_F(DispatcherTest, TwoBlockingCallsOverlapAndEachIsAnsweredOnce) {
  // handle_invoke returns true for a known name as soon as the call is taken, and the replies
  // arrive later from the pool.
  EXPECT_TRUE(dispatcher.handle_invoke("meet", call_with(R"({"taskId":"a"})", replies.expect("a"))));
  EXPECT_TRUE(dispatcher.handle_invoke("meet", call_with(R"({"taskId":"b"})", replies.expect("b"))));
  EXPECT_EQ(replies.wait("a")->text, "\"a met\"");
  EXPECT_EQ(replies.wait("b")->text, "\"b met\"");
  EXPECT_EQ(replies.count("a"), 1);
  EXPECT_EQ(replies.count("b"), 1);
}

// A row with an abort text formats the exception into it. Without one, the exception's message is
// the whole error, for Async and Sync rows alike. The later "after" call shows that the pool still
// serves calls after the throws.
TEST_F(DispatcherTest, ThrowingBodiesAnswerTheAbortTextAndTheNextCallWorks) {
  dispatcher.handle_invoke("boom", call_with("{}", replies.expect("boom")));
  dispatcher.handle_invoke("boom_plain", call_with("{}", replies.expect("plain")));
  dispatcher.handle_invoke("boom_worker", call_with(R"({"notice":"x"})", replies.expect("worker")));
  dispatcher.handle_invoke("boom_sync", call_with("{}", replies.expect("sync")));
  EXPECT_EQ(replies.wait("boom").error(),
            "La création du Work File a quitté de façon inattendue: disk on fire");
  EXPECT_EQ(replies.wait("plain").error(), "disk on fire");
  EXPECT_EQ(replies.wait("worker").error(), "bad state");
  EXPECT_EQ(replies.wait("sync").error(), "oops");

  dispatcher.handle_invoke("after", call_with("{}", replies.expect("after")));
  EXPECT_EQ(replies.wait("after")->text, "true");
  for (auto id : {"boom", "plain", "worker", "sync", "after"}) EXPECT_EQ(replies.count(id), 1) << id;
}

TEST_F(DispatcherTest, AsyncCallWithBadArgumentsIsRefusedByItsTaskWithoutRunningTheBody) {
  // Decoding happens inside the spawned task, so handle_invoke still returns true. The decode
  // error is the reply and bodies_run stays 0.
  EXPECT_TRUE(dispatcher.handle_invoke("meet", call_with(R"({"taskId":7})", replies.expect("bad"))));
  EXPECT_EQ(replies.wait("bad").error(),
            "invalid args `taskId` for command `meet`: invalid type: integer `7`, expected a string");
  EXPECT_EQ(bodies_run, 0);
}

TEST_F(DispatcherTest, AsyncRowsRunOffTheCallingThreadWithTheCaller) {
  dispatcher.handle_invoke("worker_thread", call_with("{}", replies.expect("w")));
  EXPECT_EQ(replies.wait("w")->text, "\"main\"");
  // The body sees the caller's window label and runs on a thread other than the test thread.
  EXPECT_FALSE(on_main_thread);
}

TEST_F(DispatcherTest, SyncRowsAnswerBeforeReturningAndPassBodyTextsUnchanged) {
  bool answered = false;
  // answered is read right after handle_invoke returns, so a Sync row must reply on this thread
  // before returning. The newline and non-ASCII text in the error arrive unchanged.
  dispatcher.handle_invoke("sync_error", call_with("{}", [&](Reply r) {
                             answered = true;
                             EXPECT_EQ(r.error(),
                                       "Aucun fichier local n'est relié à cette Task.\nLigne « deux »");
                           }));
  EXPECT_TRUE(answered);
}

TEST_F(DispatcherTest, OnlyExactNamesAreHandled) {
  table.add({"open_task_file", {}, Form::Sync, [](AppHandle&, const Caller&, const Args&) -> Reply {
               return json_null();
             }});
  // Case, surrounding spaces, hyphens, truncation, an extra letter and the empty name all miss.
  // handle_invoke returns false and never calls the reply.
  for (auto name : {"Open_task_file", "open_task_file ", " open_task_file", "open-task-file", "open_task_fil",
                    "open_task_files", "OPEN_TASK_FILE", ""}) {
    bool replied = false;
    EXPECT_FALSE(dispatcher.handle_invoke(name, call_with("{}", [&](Reply) { replied = true; }))) << name;
    EXPECT_FALSE(replied) << name;
  }
  bool replied = false;
  EXPECT_TRUE(dispatcher.handle_invoke("open_task_file", call_with("{}", [&](Reply r) {
                                         replied = true;
                                         EXPECT_EQ(r->text, "null");
                                       })));
  EXPECT_TRUE(replied);
}

TEST(Runtime, BlockingPoolGrowsPastTheWorkerCount) {
  // One worker thread, and six blocking jobs that can only all meet if they run at once. This
  // shows the blocking pool grows past the worker count.
  Runtime runtime(Runtime::Options{1, 8});
  Meeting meeting(6);
  std::atomic<int> met = 0, ended = 0;
  for (int i = 0; i < 6; ++i)
    runtime.spawn_blocking([&] {
      met += meeting.arrive();
      ++ended;
    });
  // The one worker stays free while the blocking jobs wait for each other.
  std::promise<void> done;
  // This worker job finishing while the blocking jobs still wait shows that they do not take up
  // the one worker.
  runtime.spawn_worker([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  // Each job waits at most 10 s for the others.
  const auto until = std::chrono::steady_clock::now() + 70s;
  while (ended < 6 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(ended, 6) << "the six blocking jobs never all ended";
  // Each of the six jobs must have met the others rather than timing out alone.
  EXPECT_EQ(met, 6);
}

}  // namespace
}  // namespace varneo::commands
