#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "worker.h"

namespace {

// A store function the test controls: it can be held until released and can
// be told to fail.
struct FakeStore {
    std::mutex mutex;
    std::condition_variable cond;
    bool hold = false;
    int result = 1;
    std::vector<std::string> writes;
    std::thread::id thread;
};
FakeStore *g_store;

int fake_store(const char *, const void *data, size_t length) {
    std::unique_lock<std::mutex> lock(g_store->mutex);
    g_store->cond.wait(lock, [] { return !g_store->hold; });
    g_store->writes.emplace_back(static_cast<const char *>(data), length);
    g_store->thread = std::this_thread::get_id();
    return g_store->result;
}

struct Completion {
    int calls = 0;
    std::string last;
};

void on_completed(const char *, const void *data, size_t length, void *user) {
    Completion *c = static_cast<Completion *>(user);
    c->calls++;
    c->last.assign(static_cast<const char *>(data), length);
}

class Persist : public ::testing::Test {
protected:
    void SetUp() override { g_store = &store; }
    void TearDown() override {
        tarvex_worker_fail_thread_start(0);
        g_store = nullptr;
    }
    size_t writes() {
        std::lock_guard<std::mutex> lock(store.mutex);
        return store.writes.size();
    }
    void release() {
        std::lock_guard<std::mutex> lock(store.mutex);
        store.hold = false;
        store.cond.notify_all();
    }
    tarvex_persist *make(const char *initial) {
        tarvex_persist *p = tarvex_persist_create("/unused", initial, 4, fake_store);
        tarvex_persist_on_completed(p, on_completed, &done);
        return p;
    }
    FakeStore store;
    Completion done;
};

}  // namespace

TEST(Worker, RunsOnItsOwnThreadAndRethrowsInJoin) {
    tarvex_worker *w = tarvex_worker_create();
    ASSERT_NE(w, nullptr);
    std::atomic<bool> go{false};
    std::thread::id ran_on;
    struct Arg {
        std::atomic<bool> *go;
        std::thread::id *ran_on;
    } arg{&go, &ran_on};
    tarvex_worker_start(
        w,
        [](void *a) {
            Arg *x = static_cast<Arg *>(a);
            while (!x->go->load()) std::this_thread::yield();
            *x->ran_on = std::this_thread::get_id();
        },
        &arg);
    EXPECT_EQ(tarvex_worker_busy(w), 1);
    go = true;
    tarvex_worker_join(w);
    EXPECT_EQ(tarvex_worker_busy(w), 0);
    EXPECT_NE(ran_on, std::this_thread::get_id());

    tarvex_worker_start(w, [](void *) { throw std::runtime_error("disk gone"); }, nullptr);
    EXPECT_THROW(tarvex_worker_join(w), std::runtime_error);
    tarvex_worker_join(w);  // empty now
    tarvex_worker_destroy(w);
    tarvex_worker_destroy(nullptr);
    EXPECT_EQ(tarvex_worker_busy(nullptr), 0);
}

TEST(Worker, RunsInlineWithoutWorkerOrThread) {
    std::thread::id ran_on;
    tarvex_worker_start(nullptr, [](void *a) { *static_cast<std::thread::id *>(a) = std::this_thread::get_id(); },
                        &ran_on);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    tarvex_worker *w = tarvex_worker_create();
    tarvex_worker_fail_thread_start(1);
    ran_on = {};
    tarvex_worker_start(w, [](void *a) { *static_cast<std::thread::id *>(a) = std::this_thread::get_id(); },
                        &ran_on);
    tarvex_worker_fail_thread_start(0);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(tarvex_worker_busy(w), 0);
    tarvex_worker_destroy(w);
}

TEST_F(Persist, CreateRefusesBadArguments) {
    const char data[4] = {};
    EXPECT_EQ(tarvex_persist_create("/x", data, 0, fake_store), nullptr);
    EXPECT_EQ(tarvex_persist_create("/x", nullptr, 4, fake_store), nullptr);
    EXPECT_EQ(tarvex_persist_create(nullptr, data, 4, fake_store), nullptr);
    EXPECT_EQ(tarvex_persist_create("", data, 4, fake_store), nullptr);
    EXPECT_EQ(tarvex_persist_create("/x", data, 4, nullptr), nullptr);
}

TEST_F(Persist, UnchangedDataIsWrittenOnlyWhenForced) {
    tarvex_persist *p = make("AAAA");
    EXPECT_EQ(tarvex_persist_submit(p, "AAAA"), 1);
    EXPECT_EQ(tarvex_persist_wait(p), 1);
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(tarvex_persist_submit_force(p, "AAAA"), 1);
    EXPECT_EQ(tarvex_persist_wait(p), 1);
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(tarvex_persist_flush(p, "AAAA"), 1);  // equal to the committed copy: no write
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(tarvex_persist_flush(p, "BBBB"), 1);
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(done.last, "BBBB");
    EXPECT_EQ(tarvex_persist_destroy(p), 1);
}

TEST_F(Persist, SubmitWhileWritingIsRefusedWithoutTouchingThePendingCopy) {
    tarvex_persist *p = make("AAAA");
    store.hold = true;
    EXPECT_EQ(tarvex_persist_submit(p, "BBBB"), 1);
    EXPECT_EQ(tarvex_persist_submit(p, "CCCC"), 0);
    EXPECT_EQ(memcmp(p->pending, "BBBB", 4), 0);
    EXPECT_EQ(tarvex_persist_poll(p), 1);
    release();
    EXPECT_EQ(tarvex_persist_wait(p), 1);
    EXPECT_EQ(memcmp(p->committed, "BBBB", 4), 0);
    EXPECT_NE(store.thread, std::this_thread::get_id());
    EXPECT_EQ(tarvex_persist_destroy(p), 1);
    EXPECT_EQ(writes(), 1u);
}

TEST_F(Persist, FailedStoreIsSticky) {
    tarvex_persist *p = make("AAAA");
    store.result = 0;
    store.hold = true;
    EXPECT_EQ(tarvex_persist_submit(p, "BBBB"), 1);
    release();
    tarvex_worker_join(p->worker);
    EXPECT_EQ(tarvex_persist_poll(p), 0);
    EXPECT_EQ(tarvex_persist_submit(p, "CCCC"), -1);
    EXPECT_EQ(tarvex_persist_submit_force(p, "AAAA"), -1);
    EXPECT_EQ(tarvex_persist_flush(p, "CCCC"), 0);
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(done.calls, 0);
    EXPECT_EQ(memcmp(p->committed, "AAAA", 4), 0);
    EXPECT_EQ(tarvex_persist_destroy(p), 0);
}

TEST_F(Persist, FailureCollectedByDestroyIsReported) {
    tarvex_persist *p = make("AAAA");
    store.result = 0;
    store.hold = true;
    EXPECT_EQ(tarvex_persist_submit(p, "BBBB"), 1);
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release();
    });
    EXPECT_EQ(tarvex_persist_destroy(p), 0);
    releaser.join();
}

TEST_F(Persist, WithoutThreadsTheWriteCompletesInsideSubmit) {
    tarvex_persist *p = make("AAAA");
    tarvex_worker_fail_thread_start(1);
    EXPECT_EQ(tarvex_persist_submit(p, "BBBB"), 1);
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(store.thread, std::this_thread::get_id());
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(p->busy, 0u);
    EXPECT_EQ(tarvex_persist_destroy(p), 1);
}

TEST_F(Persist, DestroyRightAfterSubmitWaitsAndCompletes) {
    tarvex_persist *p = make("AAAA");
    store.hold = true;
    EXPECT_EQ(tarvex_persist_submit(p, "BBBB"), 1);
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release();
    });
    EXPECT_EQ(tarvex_persist_destroy(p), 1);
    releaser.join();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.last, "BBBB");
}
