// Global hot keys: key combinations that reach the program from whatever program has
// the keyboard. Presses come back through a callback the forms install.
#pragma once

namespace popsweep {

enum class HotKeyModifier { Control, Alt };
enum class HotKeyKey { F11, F12, S, P };

class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Grabs the key combination for id; false when it could not be had (ignored by callers).
    virtual bool registerHotKey(int id, HotKeyModifier modifier, HotKeyKey key) = 0;
    virtual void unregisterHotKey(int id) = 0;
};

}  // namespace popsweep
