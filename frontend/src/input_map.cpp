/*
 * Translates SDL events into the engine's pointer, key and text input. Mouse and touch share one
 * pointer: whichever goes down first holds it until it is released, tracked by mouseDown_ and
 * finger_, and presses from the other are dropped meanwhile. This keeps the downs and ups fed to
 * the engine in pairs.
 */
#include "frontend/input_map.hpp"

namespace frontend {

std::optional<engine::Key> KeyFromSdl(SDL_Keycode key) {
    using engine::Key;
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:  // a phone's back button
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        default:
            break;
    }
    // SDL's codes for letters and digits are their ASCII values and so run without gaps: SDLK_c is
    // 2 after SDLK_a and gives 'c'.
    if (key >= SDLK_a && key <= SDLK_z) return engine::KeyOf(char('a' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9) return engine::KeyOf(char('0' + (key - SDLK_0)));
    return std::nullopt;
}

// The result tells whether the event is of a kind handled here, not whether it had an effect: a
// right click returns true and feeds nothing.
bool InputMapper::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            // SDL also reports touches as mouse events under this id. Without the check one tap
            // would reach the engine twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return true;
            if (finger_) return true;  // a finger is the pointer now
            mouseDown_ = true;
            input_.FeedPointerDown(FromWindow(event.button.x, event.button.y));
            return true;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return true;
            // A release whose press was ignored, for instance while a finger was down, must not
            // reach the engine as an up without a down.
            if (!mouseDown_) return true;
            mouseDown_ = false;
            input_.FeedPointerUp(FromWindow(event.button.x, event.button.y));
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID || finger_) return true;
            // Sent with no button held as well, so the engine also learns of plain hovering.
            input_.FeedPointerMove(FromWindow(event.motion.x, event.motion.y));
            return true;
        case SDL_FINGERDOWN:
            if (finger_ || mouseDown_) return true;  // only the first finger points
            finger_ = event.tfinger.fingerId;
            // SDL gives touch positions as fractions of the window and mouse positions in window
            // coordinates, hence the two conversions.
            input_.FeedPointerDown(FromTouch(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_FINGERMOTION:
            // An empty finger_ equals no id, so this drops other fingers as well as motion while
            // no finger is being followed.
            if (finger_ != event.tfinger.fingerId) return true;
            input_.FeedPointerMove(FromTouch(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_FINGERUP:
            if (finger_ != event.tfinger.fingerId) return true;
            // Frees the pointer for the next finger or the mouse. Fingers still resting on the
            // screen don't take over, as that needs a new down event.
            finger_.reset();
            input_.FeedPointerUp(FromTouch(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_KEYDOWN: {
            auto key = KeyFromSdl(event.key.keysym.sym);
            // Held keys repeat only for deleting text.
            if (key && (!event.key.repeat || *key == engine::Key::Backspace)) input_.FeedKey(*key);
            return true;
        }
        case SDL_KEYUP:
            return true;
        case SDL_TEXTINPUT:
            // Typed characters arrive here as UTF-8, separately from their key events, so pressing
            // a letter can feed both a key and text.
            input_.FeedText(event.text.text);
            return true;
        default:
            return false;
    }
}

}  // namespace frontend
