// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SynthesisMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimar::test {
namespace {

using E = SynthesisEvent;
using A = SynthesisAction;
using S = SynthesisState;

struct Sequence {
    const char* name;
    std::vector<E> events;
    std::vector<A> actions;  // one per event
    S last;
};

class SynthesisMachineTest : public ::testing::TestWithParam<Sequence> {};

TEST_P(SynthesisMachineTest, AnswersEachEventAndEndsInItsState)
{
    SynthesisMachine machine;
    std::vector<A> actions;
    for (const E event : GetParam().events)
        actions.push_back(machine.handle(event));
    EXPECT_EQ(actions, GetParam().actions);
    EXPECT_EQ(machine.state(), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SynthesisMachineTest,
    ::testing::Values(
        Sequence{"collected_and_output", {E::Request, E::Chunk, E::Chunk, E::Done},
                 {A::Start, A::Poll, A::Poll, A::Output}, S::Idle},
        Sequence{"failed_start_or_collection", {E::Request, E::Error, E::Request, E::Chunk, E::Error},
                 {A::Start, A::None, A::Start, A::Poll, A::None}, S::Idle},
        // The newer request waits for the collection's next turn, then for the event loop.
        Sequence{"takeover", {E::Request, E::Request, E::Chunk, E::Takeover},
                 {A::Start, A::None, A::Queue, A::Rerun}, S::Idle},
        Sequence{"many_takeovers_between_two_chunks", {E::Request, E::Request, E::Request, E::Request, E::Chunk},
                 {A::Start, A::None, A::None, A::None, A::Queue}, S::Queued},
        Sequence{"a_replaced_collection_that_ends_anyway_outputs_nothing", {E::Request, E::Request, E::Done},
                 {A::Start, A::None, A::Queue}, S::Queued},
        // A request made before the queued one runs goes first; the queued one then does nothing.
        Sequence{"direct_request_while_queued", {E::Request, E::Request, E::Chunk, E::Request, E::Takeover, E::Done},
                 {A::Start, A::None, A::Queue, A::Start, A::None, A::Output}, S::Idle},
        Sequence{"stale_takeover_while_replaced", {E::Request, E::Request, E::Takeover, E::Chunk},
                 {A::Start, A::None, A::None, A::Queue}, S::Queued},
        Sequence{"close_stops_the_collection", {E::Request, E::Chunk, E::Close, E::Chunk},
                 {A::Start, A::Poll, A::None, A::ReportStopped}, S::Idle},
        Sequence{"close_drops_the_newer_request", {E::Request, E::Request, E::Close, E::Chunk, E::Takeover},
                 {A::Start, A::None, A::None, A::ReportStopped, A::None}, S::Idle},
        Sequence{"close_drops_the_queued_request", {E::Request, E::Request, E::Chunk, E::Close, E::Takeover},
                 {A::Start, A::None, A::Queue, A::None, A::None}, S::Idle},
        // A shutdown that is then cancelled: the request still runs, and nothing says failed.
        Sequence{"request_after_close_replaces", {E::Request, E::Close, E::Request, E::Chunk, E::Takeover},
                 {A::Start, A::None, A::None, A::Queue, A::Rerun}, S::Idle},
        Sequence{"nothing_running", {E::Close, E::Takeover, E::Chunk, E::Done, E::Error, E::Request},
                 {A::None, A::None, A::None, A::None, A::None, A::Start}, S::Collecting}),
    [](const auto& info) { return std::string(info.param.name); });

// Every sequence of events the driver can feed, up to a length: Chunk, Done and Error come
// only from a collection on the stack, which returns whenever its event is not answered with
// Poll; a Takeover only ever comes after a Queue. Start never comes while a collection is on
// the stack, and the machine always knows whether one is.
TEST(SynthesisMachine, NeverStacksCollectionsWhateverTheOrderOfEvents)
{
    constexpr int kLength = 7;
    const E all[] = {E::Request, E::Chunk, E::Done, E::Error, E::Takeover, E::Close};
    struct Run {
        SynthesisMachine machine;
        bool onStack = false;
        int queued = 0;  // takeovers waiting in the event loop
    };
    std::vector<Run> runs{Run{}};
    for (int step = 0; step < kLength; ++step) {
        std::vector<Run> next;
        for (const Run& run : runs) {
            for (const E event : all) {
                const bool fromCollection = event == E::Chunk || event == E::Done || event == E::Error;
                if (fromCollection && !run.onStack)
                    continue;
                if (event == E::Takeover && run.queued == 0)
                    continue;
                Run r = run;
                if (event == E::Takeover)
                    --r.queued;
                const A action = r.machine.handle(event);
                if (action == A::Start) {
                    ASSERT_FALSE(r.onStack) << "a collection started on top of another";
                    r.onStack = true;
                } else if (fromCollection && action != A::Poll) {
                    r.onStack = false;
                }
                if (action == A::Queue)
                    ++r.queued;
                ASSERT_EQ(SynthesisMachine::collecting(r.machine.state()), r.onStack);
                next.push_back(r);
            }
        }
        runs = std::move(next);
    }
}

}  // namespace
}  // namespace tavimar::test
