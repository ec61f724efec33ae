#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host_stream.h"
#include "temp_dir.h"

// A one-slot worker with the engine worker's protocol, standing in for the
// machine core's.
struct EngineWorker {
    std::mutex mutex;
    std::condition_variable cond;
    void (*job)(void *) = nullptr;
    void *arg = nullptr;
    bool stop = false;
    int submitted = 0;
    std::thread thread;
};

namespace {

EngineWorker *test_create() {
    EngineWorker *w = new EngineWorker;
    w->thread = std::thread([w] {
        std::unique_lock<std::mutex> lock(w->mutex);
        for (;;) {
            if (w->stop) return;
            if (!w->job) {
                w->cond.wait(lock);
                continue;
            }
            void (*job)(void *) = w->job;
            void *arg = w->arg;
            lock.unlock();
            job(arg);
            lock.lock();
            w->job = nullptr;
            w->arg = nullptr;
            w->cond.notify_all();
        }
    });
    return w;
}

void test_submit(EngineWorker *w, void (*job)(void *), void *arg) {
    std::unique_lock<std::mutex> lock(w->mutex);
    w->cond.wait(lock, [w] { return w->job == nullptr; });
    w->job = job;
    w->arg = arg;
    w->submitted++;
    w->cond.notify_all();
}

void test_join(EngineWorker *w) {
    std::unique_lock<std::mutex> lock(w->mutex);
    w->cond.wait(lock, [w] { return w->job == nullptr; });
}

void test_destroy(EngineWorker *w) {
    {
        std::unique_lock<std::mutex> lock(w->mutex);
        w->cond.wait(lock, [w] { return w->job == nullptr; });
        w->stop = true;
        w->cond.notify_all();
    }
    w->thread.join();
    delete w;
}

EngineWorker *no_worker() { return nullptr; }

const HostStreamWorkerOps kThreaded = {test_create, test_submit, test_join, test_destroy};
const HostStreamWorkerOps kSingleProcessor = {no_worker, test_submit, test_join, test_destroy};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class HostStream : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { genesis_host_stream_set_worker_ops(GetParam() ? &kThreaded : &kSingleProcessor); }
    void TearDown() override { genesis_host_stream_set_worker_ops(nullptr); }
    TempDir dir;
};

}  // namespace

TEST_P(HostStream, FullBufferIsHandedOverOnlyWhenFull) {
    std::string path = dir / "a.bin";
    FILE *f = fopen(path.c_str(), "wb");
    genesis_host_stream *s = genesis_host_stream_create(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->worker != nullptr, GetParam());
    std::string data = pattern(kHostStreamCapacity);
    genesis_host_stream_write(s, data.data(), data.size() - 1);
    EXPECT_EQ(ftell(f), 0);
    EXPECT_EQ(s->in_flight, 0u);
    genesis_host_stream_write(s, data.data() + data.size() - 1, 1);
    EXPECT_EQ(s->fill, 0u);
    EXPECT_EQ(s->in_flight, 1u);
    if (!GetParam()) {
        EXPECT_EQ(ftell(f), static_cast<long>(kHostStreamCapacity));  // written inside the append
    }
    EXPECT_EQ(genesis_host_stream_destroy(s), 1);
    fclose(f);
    EXPECT_EQ(read_file(path), data);
}

TEST_P(HostStream, LargeAppendAlternatesBuffersAndKeepsOrder) {
    std::string path = dir / "b.bin";
    FILE *f = fopen(path.c_str(), "wb");
    genesis_host_stream *s = genesis_host_stream_create(f);
    ASSERT_NE(s, nullptr);
    std::string data = pattern(600000);
    genesis_host_stream_write(s, data.data(), data.size());
    EXPECT_EQ(s->fill, 75712u);
    if (s->worker) {
        EXPECT_EQ(s->worker->submitted, 2);
    }
    std::string more = pattern(1000);
    genesis_host_stream_write(s, more.data(), more.size());
    EXPECT_EQ(genesis_host_stream_flush_all(), 1);
    EXPECT_EQ(read_file(path), data + more);
    EXPECT_EQ(genesis_host_stream_destroy(s), 1);
    fclose(f);
}

TEST_P(HostStream, FailedWriteLatchesAndDestroyReportsIt) {
    FILE *f = fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    genesis_host_stream *s = genesis_host_stream_create(f);
    ASSERT_NE(s, nullptr);
    std::string data = pattern(kHostStreamCapacity + 10);
    genesis_host_stream_write(s, data.data(), data.size());
    EXPECT_EQ(genesis_host_stream_flush_all(), 0);
    EXPECT_EQ(s->error, 1u);
    EXPECT_EQ(s->failed, 1u);
    uint64_t fill = s->fill;
    genesis_host_stream_write(s, data.data(), 100);
    EXPECT_EQ(s->fill, fill);  // ignored
    EXPECT_EQ(genesis_host_stream_destroy(s), 0);
    fclose(f);
}

TEST_P(HostStream, DestroyLeavesFileOpenForHeaderRewrite) {
    std::string path = dir / "c.wav";
    FILE *f = fopen(path.c_str(), "wb");
    fwrite("HDR?", 1, 4, f);
    genesis_host_stream *s = genesis_host_stream_create(f);
    genesis_host_stream_write(s, "payload", 7);
    EXPECT_EQ(genesis_host_stream_destroy(s), 1);
    EXPECT_EQ(s_streams, nullptr);
    ASSERT_EQ(fseek(f, 0, SEEK_SET), 0);
    fwrite("HDR!", 1, 4, f);
    fclose(f);
    EXPECT_EQ(read_file(path), "HDR!payload");
}

TEST_P(HostStream, ExitHandlerWritesStreamsNeverDestroyed) {
    std::string path = dir / "d.bin";
    bool threaded = GetParam();
    EXPECT_EXIT(
        {
            genesis_host_stream_set_worker_ops(threaded ? &kThreaded : &kSingleProcessor);
            FILE *f = fopen(path.c_str(), "wb");
            genesis_host_stream *s = genesis_host_stream_create(f);
            std::string data = pattern(300000);
            genesis_host_stream_write(s, data.data(), data.size());
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(path), pattern(300000));
}

INSTANTIATE_TEST_SUITE_P(Workers, HostStream, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Threaded" : "SingleProcessor"; });

TEST(HostStreamList, FlushAllWithNoStreamsSucceeds) {
    ASSERT_EQ(s_streams, nullptr);
    EXPECT_EQ(genesis_host_stream_flush_all(), 1);
    EXPECT_EQ(genesis_host_stream_destroy(nullptr), 1);
}
