#include "platform/AudioRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

namespace {

// Many times round a small ring: a wrong wrap index shows as a value out of
// order, a wrong fullness test as a push that should have failed.
TEST(AudioRing, KeepsOrderAndFullnessAcrossManyWrapArounds) {
    orv::AudioRing<int, 4> ring;
    int next = 0;
    int expected = 0;
    for (int round = 0; round < 100; ++round) {
        const int pushes = 1 + round % 4;
        for (int i = 0; i < pushes; ++i) {
            ASSERT_TRUE(ring.Push(next++));
        }
        if (pushes == 4) {
            EXPECT_FALSE(ring.Push(-1)) << "a full ring refuses";
        }
        ASSERT_EQ(ring.Peek(), expected);
        for (int i = 0; i < pushes; ++i) {
            ASSERT_EQ(ring.Pop(), expected++);
        }
        EXPECT_TRUE(ring.Empty());
        EXPECT_FALSE(ring.Pop().has_value());
        EXPECT_FALSE(ring.Peek().has_value());
    }
}

TEST(AudioRing, HandsEveryItemOverInOrderBetweenTwoThreads) {
    orv::AudioRing<std::uint32_t, 8> ring;
    constexpr std::uint32_t kItems = 200000;
    std::thread producer([&ring] {
        for (std::uint32_t i = 0; i < kItems;) {
            if (ring.Push(i)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::uint32_t expected = 0;
    while (expected < kItems) {
        if (const auto v = ring.Pop()) {
            ASSERT_EQ(*v, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(ring.Empty());
}

struct CaptureCase {
    std::size_t write;
    std::size_t read;
};

// Writes and reads of uneven sizes wrap at every possible offset. Checked
// against a plain queue of what the ring said it stored: the samples read are
// those, in order, and exactly the ones that did not fit are counted dropped.
TEST(AudioRing, SamplesWrapsAtEveryOffsetAndCountsWhatDidNotFit) {
    const CaptureCase cases[] = {{3, 3}, {5, 2}, {7, 8}, {8, 8}, {9, 4}, {1, 1}, {2, 7}};
    for (const auto& c : cases) {
        orv::AudioRing<std::int16_t, 8> ring;
        std::deque<std::int16_t> model;
        std::int16_t next = 0;
        std::size_t dropped = 0;
        for (int round = 0; round < 50; ++round) {
            std::vector<std::int16_t> in(c.write);
            for (auto& s : in) {
                s = next++;
            }
            const std::size_t stored = ring.Write(in.data(), in.size());
            ASSERT_EQ(stored, std::min(c.write, 8 - model.size())) << c.write << "/" << c.read;
            model.insert(model.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(stored));
            dropped += c.write - stored;

            std::vector<std::int16_t> out(c.read);
            const std::size_t got = ring.Read(out.data(), out.size());
            ASSERT_EQ(got, std::min(c.read, model.size()));
            for (std::size_t i = 0; i < got; ++i) {
                ASSERT_EQ(out[i], model.front()) << c.write << "/" << c.read << " round " << round;
                model.pop_front();
            }
        }
        EXPECT_EQ(ring.Dropped(), dropped) << c.write << "/" << c.read;
        ring.Discard();
        std::int16_t none = 0;
        EXPECT_EQ(ring.Read(&none, 1), 0U) << "nothing is left after a discard";
    }
}

} // namespace
