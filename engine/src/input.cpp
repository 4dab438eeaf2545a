/*
 * Converts between screen pixels and world units through the main camera, and turns queued device
 * events into pointer, key and text state for one frame. The Feed calls only append to queues;
 * BeginFrame drains them into the state that the queries and RouteTaps read, so it has to run
 * before RouteTaps. RouteTaps asks the pickers what lies under the press and the release, and
 * calls tap handlers when both give the same entity.
 */
#include "engine/input.hpp"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------- camera

Camera* Camera::Main(const World& world) {
    for (Camera* c : world.FindAll<Camera>())
        if (c->isMain && c->Enabled()) return c;
    return nullptr;
}

Camera* Camera::Main() {
    World* w = World::Current();
    return w ? Main(*w) : nullptr;
}

float Camera::Aspect() const {
    Vec2 s = TheWorld().ScreenSize();
    return s.y > 0 ? s.x / s.y : 1.0f;
}

float Camera::PixelsPerUnit() const {
    float half = orthographicSize > 0 ? orthographicSize : 1.0f;
    // orthographicSize is half the visible height in world units: size 5 on a screen 1000 pixels
    // high gives 1000 / (2 * 5) = 100 pixels per unit.
    return TheWorld().ScreenSize().y / (2.0f * half);
}

Vec2 Camera::ScreenToWorld(Vec2 screen) const {
    Vec2 s = TheWorld().ScreenSize();
    float ppu = PixelsPerUnit();
    Vec3 c = Owner().Position();
    // Screen y grows downward and world y upward, so the y offset is subtracted.
    return {c.x + (screen.x - s.x * 0.5f) / ppu, c.y - (screen.y - s.y * 0.5f) / ppu};
}

Vec2 Camera::WorldToScreen(Vec2 world) const {
    Vec2 s = TheWorld().ScreenSize();
    float ppu = PixelsPerUnit();
    Vec3 c = Owner().Position();
    return {s.x * 0.5f + (world.x - c.x) * ppu, s.y * 0.5f - (world.y - c.y) * ppu};
}

// ---------------------------------------------------------------- input

void Input::FeedPointerDown(Vec2 screen) {
    queue_.push_back({Event::Down, screen});
}
void Input::FeedPointerUp(Vec2 screen) {
    queue_.push_back({Event::Up, screen});
}
void Input::FeedPointerMove(Vec2 screen) {
    queue_.push_back({Event::Move, screen});
}
void Input::FeedKey(Key key) {
    keyQueue_.push_back(key);
}
void Input::FeedText(std::string utf8) {
    textQueue_ += utf8;
}

void Input::BeginFrame() {
    pressed_ = released_ = false;
    for (const Event& e : queue_) {
        position_ = e.screen;
        // A Down while held or an Up while not held only moves the position. A Down and Up in one
        // batch set both flags, so a quick tap is not lost.
        if (e.kind == Event::Down && !held_) {
            pressed_ = true;
            held_ = true;
            pressPosition_ = e.screen;
        } else if (e.kind == Event::Up && held_) {
            released_ = true;
            held_ = false;
            releasePosition_ = e.screen;
        }
    }
    queue_.clear();
    keys_ = std::exchange(keyQueue_, {});
    text_ = std::exchange(textQueue_, {});
}

Vec2 Input::PointerWorld() const {
    if (Camera* cam = Camera::Main(world_)) return cam->ScreenToWorld(position_);
    return position_;
}

bool Input::KeyPressed(Key key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void Input::AddPicker(int priority, Picker picker) {
    pickers_.emplace_back(priority, std::move(picker));
    // Highest priority first; the stable sort keeps pickers of equal priority in the order they
    // were added.
    std::stable_sort(pickers_.begin(), pickers_.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
}

Handle Input::Pick(Vec2 screen) const {
    Camera* cam = Camera::Main(world_);
    Vec2 world = cam ? cam->ScreenToWorld(screen) : screen;
    for (auto& [priority, picker] : pickers_) {
        Handle h = picker(screen, world);
        if (!h.IsNull()) return h;
    }
    return {};
}

void Input::RouteTaps() {
    // Taps go whatever the time scale: they are not game time.
    if (pressed_) pressTarget_ = Pick(pressPosition_);
    if (!released_) return;
    Handle target = Pick(releasePosition_);
    Handle pressed = std::exchange(pressTarget_, {});
    if (target.IsNull() || target != pressed) return;
    Entity* e = world_.Resolve(target);
    if (!e || !e->Active() || e->PendingDestroy()) return;
    Camera* cam = Camera::Main(world_);
    PointerEvent event{releasePosition_, cam ? cam->ScreenToWorld(releasePosition_) : releasePosition_, 0};
    // Handles are collected first and resolved again before each call, because a handler may
    // remove components or destroy the entity, which would break a loop over the live list.
    std::vector<Handle> handlers;
    for (auto& c : e->Components())
        if (dynamic_cast<TapHandler*>(c.get())) handlers.push_back(c->Id());
    for (Handle h : handlers) {
        Component* c = world_.ResolveComponent(h);
        if (!c || !c->IsLive()) continue;
        world_.Guard(c, [&] { dynamic_cast<TapHandler*>(c)->OnTap(event); });
    }
}

}  // namespace engine
