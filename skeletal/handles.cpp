/*
 * Creates and frees the handles and links of an IKState and sets its defaults. Records are built
 * in pool memory and pushed onto the front of the state's lists, which own them; links merely
 * point to handles. The drag link and its target lie inside the state and point to each other, so
 * a plain copy of a state would still refer to the first one.
 */
#include "skeletal/handles.h"

#include <new>

#include "foundation/util/memory_pool.h"

namespace {

template <typename T>
T* NewRecord() {
    void* mem = PoolAlloc(sizeof(T));
    return mem ? new (mem) T() : nullptr;
}

void FreeArray(float** a) {
    PoolFree(*a);
    *a = nullptr;
}

}  // namespace

IKState::IKState() { InitIKSettings(this); }

IKState::~IKState() { FreeHandleNetwork(this); }

// Leaves the handle and link lists as they are; InitSkeletalEditState frees them before calling
// this.
void InitIKSettings(IKState* state) {
    state->dragging = 0;
    state->handleMass = 1.0f;
    state->linkStiffness = 10.0f;
    state->linkDamping = 10.0f;
    state->step = 0.03f;
    state->drag = 1.2f;
    state->time = 0;
    state->current = nullptr;
    state->target = Handle();
    state->target.mass = 1.0f;
    state->target.flags = HANDLE_LOCKED;
    state->target.link = &state->dragLink;
    state->dragLink = HandleLink();
    state->dragLink.stiffness = 20.0f;
    state->dragLink.damping = 20.0f;
    state->dragLink.restLength = 0;
    state->dragLink.start = &state->target;
}

Handle* NewHandle(IKState* state) {
    Handle* h = NewRecord<Handle>();
    if (!h) return nullptr;
    // Copied at creation, so a later change of the setting does not reach existing handles.
    h->mass = state->handleMass;
    h->next = state->handles;
    state->handles = h;
    return h;
}

HandleLink* NewHandleLink(IKState* state) {
    HandleLink* l = NewRecord<HandleLink>();
    if (!l) return nullptr;
    l->stiffness = state->linkStiffness;
    l->damping = state->linkDamping;
    l->next = state->links;
    state->links = l;
    return l;
}

// Clears the state's own references to the handle, but links that use it as start or end must be
// redirected by the caller first.
void RemoveHandle(IKState* state, Handle* handle) {
    for (Handle** p = &state->handles; *p; p = &(*p)->next)
        if (*p == handle) {
            *p = handle->next;
            if (state->current == handle) state->current = nullptr;
            if (state->dragLink.end == handle) state->dragLink.end = nullptr;
            // PoolFree only returns memory, so the destructor is run by hand.
            handle->~Handle();
            PoolFree(handle);
            return;
        }
}

void FreeHandles(IKState* state) {
    while (Handle* h = state->handles) {
        state->handles = h->next;
        h->~Handle();
        PoolFree(h);
    }
    state->current = nullptr;
    state->dragLink.end = nullptr;
}

void FreeHandleLinks(IKState* state) {
    while (HandleLink* l = state->links) {
        state->links = l->next;
        PoolFree(l->captureGoal);
        l->~HandleLink();
        PoolFree(l);
    }
}

void FreeIKArrays(IKState* state) {
    for (float** a : {&state->y, &state->dydx, &state->error, &state->jacobian, &state->jacobianRate,
                      &state->constraint, &state->constraintRate, &state->lambda, &state->accumulator,
                      &state->qVelocity, &state->qForce})
        FreeArray(a);
    // The counts are reset along with the pointers, so they never describe freed arrays.
    state->allocatedHandles = 0;
    state->allocatedConstraints = 0;
}

void FreeHandleNetwork(IKState* state) {
    FreeHandles(state);
    FreeHandleLinks(state);
    FreeIKArrays(state);
}
