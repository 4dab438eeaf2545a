#pragma once
// Required wiring: a component names the fields it cannot work without (`Component::CheckWiring`), and
// building a scene or a template reports each one missing as a scene error naming the scene, the object and
// the field.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Collects missing required wiring while a scene is checked.
class WiringCheck {
public:
    WiringCheck(std::string scene, std::string entity)
        : scene_(std::move(scene)), entity_(std::move(entity)) {}
    // Records an error unless `present`.
    void Need(bool present, std::string_view field, std::string_view what = "is not set");
    template <class R>
    void NeedRef(const R& ref, std::string_view field) {
        Need(bool(ref), field);
    }
    const std::vector<std::string>& Errors() const { return errors_; }

private:
    std::string scene_, entity_;
    std::vector<std::string> errors_;
};

}  // namespace engine
