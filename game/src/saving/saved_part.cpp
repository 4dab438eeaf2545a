#include "game/saving/saved_part.hpp"

#include <algorithm>

namespace game {

namespace {
// Built on first use: parts join from other files' initialisers, in an order the linker chooses.
std::vector<std::pair<SavedPartPlace, SavedPart>>& List() {
    static std::vector<std::pair<SavedPartPlace, SavedPart>> list;
    return list;
}
}  // namespace

bool JoinSavedParts(SavedPartPlace place, SavedPart part) {
    auto& list = List();
    auto after = std::upper_bound(list.begin(), list.end(), place,
                                  [](SavedPartPlace p, const auto& entry) { return p < entry.first; });
    list.insert(after, {place, part});
    return true;
}

const std::vector<std::pair<SavedPartPlace, SavedPart>>& SavedParts() {
    return List();
}

}  // namespace game
