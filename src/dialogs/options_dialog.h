// The Options dialog's logic: four pages of controls bound to the settings
// table. Every control writes its setting the moment it changes, so the scan
// sees the change at its next tick; Save writes the file and brings the
// start-with-the-session registration in line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/system_integration.h"
#include "base/localized_text.h"
#include "base/runtime.h"
#include "base/settings.h"

namespace popsweep {

enum class OptionsPage { General = 1, More = 2, Others = 3, Graphics = 4 };

// A control bound to a key of the settings table.
struct OptionBinding {
    enum class Kind {
        Check,   // the key holds "0" or "1"
        Number,  // a 16-bit number, from the number the box's text begins with
        Text,    // the text as typed
    };
    std::string_view control;
    std::string_view key;
    Kind kind;
    OptionsPage page;
};

// The bound controls, in the order the opening sets them. The Safe Mode and
// shadow check boxes and the closing-mode pair have effects beyond one key and
// are handled on their own.
std::span<const OptionBinding> OptionBindings();

// What the logic asks of the form. Values set here are not reported back as
// changes: the logic runs a control's effect itself.
class OptionsView {
public:
    virtual ~OptionsView() = default;
    // Captions by object name; "frmoptions" names the window's own.
    virtual void applyCaptions(
        const std::vector<std::pair<std::string, std::string>>& captions) = 0;
    virtual std::string caption(const std::string& objectName) const = 0;

    virtual void setChecked(std::string_view control, bool checked) = 0;
    virtual void setText(std::string_view control, const std::string& text) = 0;
    virtual void setEnabled(std::string_view control, bool enabled) = 0;

    // Shows the page's frame and hides the others; the page's toggle is down.
    virtual void showPage(OptionsPage page) = 0;
    virtual void setPageAvailable(OptionsPage page, bool available) = 0;
    // The warning under the time box (lblaviso); an empty text hides it.
    virtual void setTimeWarning(const std::string& text) = 0;
    // Why the last Save did not take (the settings file or the session's
    // start-up entry could not be written); an empty text hides it.
    virtual void setSaveError(const std::string& text) = 0;
    // The time box gets the focus with its whole text selected.
    virtual void selectTimeBox() = 0;
    virtual void closeDialog() = 0;
};

struct OptionsDialogContext {
    std::string programFolder;
    SettingsStore& settings;
    const TextLookup& texts;
    const RuntimeValues& runtime;
    SystemIntegration& system;
    // Safe Mode set from the check box (the engine's behaviour).
    std::function<void(bool ticked)> setSafeMode;
    // The closure sound, with the WaveSound file.
    std::function<void()> playSound;
};

class OptionsDialog {
public:
    OptionsDialog(OptionsDialogContext context, OptionsView& view);

    // The opening: captions, the settings read again from the file, every
    // control set from them with its effect, the first page shown.
    void Open();

    // The user's changes.
    void PageClicked(OptionsPage page);
    void CheckClicked(std::string_view control, bool checked);
    void TextChanged(std::string_view control, const std::string& text);
    void CloseModeClicked(bool andMode);

    void DefaultSizes();    // cmddefault
    void DefaultTime();     // cmddefaulttime
    void DefaultSound();    // cmddefaultsound
    void DefaultStartUp();  // cmdDefaultStartUp
    void Play();            // cmdplay

    // cmdSave. Writes the settings when the time is 1 ms or more, then applies
    // the start-up choice either way; the dialog closes when both took.
    void Save();
    // cmdExit, Esc, the close box: the dialog closes, nothing is written.
    void CloseWithoutSaving();

    // The captions of the current language pack.
    void ApplyOptionsTexts();

    // The number a number box's text begins with, rounded down: blanks are
    // ignored, a text that does not begin with a number gives 0. Nullopt when
    // the number lies outside the 16-bit range the setting holds.
    static std::optional<std::int16_t> LeadingNumber(std::string_view text);

private:
    Settings& values() { return ctx_.settings.values(); }
    void SetCheck(std::string_view control, bool checked);
    void SetText(std::string_view control, const std::string& text);
    void EnableSizeControls(bool enabled);
    std::string Localized(const std::string& fallback, const char* section, const char* key) const;

    OptionsDialogContext ctx_;
    OptionsView& view_;
    std::string timeText_;
};

}  // namespace popsweep
