// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SynthesisMachine.h"

namespace tavimar {
namespace {

struct Transition {
    SynthesisState next;
    SynthesisAction action;
};

using S = SynthesisState;
using A = SynthesisAction;

constexpr int kStates = 5;
constexpr int kEvents = 6;
static_assert(static_cast<int>(SynthesisState::Stopping) == kStates - 1);
static_assert(static_cast<int>(SynthesisEvent::Close) == kEvents - 1);

// One block per state, in the order of SynthesisState; one line per event, in the order of
// SynthesisEvent. Chunk, Done and Error come only from a running collection: where none runs
// they change nothing, and in Replaced and Stopping each of them means it has returned.
constexpr Transition kTable[kStates][kEvents] = {
    {
        // Idle
        /* Request  */ {S::Collecting, A::Start},
        /* Chunk    */ {S::Idle, A::None},
        /* Done     */ {S::Idle, A::None},
        /* Error    */ {S::Idle, A::None},
        /* Takeover */ {S::Idle, A::None},  // queued before a direct request went first
        /* Close    */ {S::Idle, A::None},
    },
    {
        // Collecting
        /* Request  */ {S::Replaced, A::None},
        /* Chunk    */ {S::Collecting, A::Poll},
        /* Done     */ {S::Idle, A::Output},
        /* Error    */ {S::Idle, A::None},  // the driver has said what failed
        /* Takeover */ {S::Collecting, A::None},
        /* Close    */ {S::Stopping, A::None},
    },
    {
        // Replaced
        /* Request  */ {S::Replaced, A::None},  // the newest one is run when its turn comes
        /* Chunk    */ {S::Queued, A::Queue},
        /* Done     */ {S::Queued, A::Queue},
        /* Error    */ {S::Queued, A::Queue},
        /* Takeover */ {S::Replaced, A::None},  // its turn comes once the collection has returned
        /* Close    */ {S::Stopping, A::None},
    },
    {
        // Queued
        /* Request  */ {S::Collecting, A::Start},
        /* Chunk    */ {S::Queued, A::None},
        /* Done     */ {S::Queued, A::None},
        /* Error    */ {S::Queued, A::None},
        /* Takeover */ {S::Idle, A::Rerun},
        /* Close    */ {S::Idle, A::None},
    },
    {
        // Stopping
        /* Request  */ {S::Replaced, A::None},  // a shutdown that was then cancelled
        /* Chunk    */ {S::Idle, A::ReportStopped},
        /* Done     */ {S::Idle, A::ReportStopped},
        /* Error    */ {S::Idle, A::ReportStopped},
        /* Takeover */ {S::Stopping, A::None},
        /* Close    */ {S::Stopping, A::None},
    },
};

}  // namespace

SynthesisAction SynthesisMachine::handle(SynthesisEvent event)
{
    const Transition& t = kTable[static_cast<int>(m_state)][static_cast<int>(event)];
    m_state = t.next;
    return t.action;
}

bool SynthesisMachine::collecting(SynthesisState state)
{
    return state == S::Collecting || state == S::Replaced || state == S::Stopping;
}

}  // namespace tavimar
