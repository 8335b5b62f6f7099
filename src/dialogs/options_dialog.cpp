/*
 * Connects the Options form to the in-memory Settings. A table binds each form control to a
 * setting key and marks it as a check box, a number box or a text box; the key table reaches the
 * Settings member through a member-pointer variant. Open reloads the settings and pushes them
 * through the same handlers that a user's clicks and typing call, so the form and the values
 * agree; CheckClicked and TextChanged write back at once. Save writes the settings only when the
 * refresh time is a number of at least 1, always applies the start-with-session choice, and closes
 * only when everything took.
 */
#include "dialogs/options_dialog.h"

#include <array>
#include <cmath>
#include <type_traits>
#include <variant>

#include "base/paths.h"

namespace popsweep {

namespace {

using Kind = OptionBinding::Kind;

// Keys are written as the settings' names; a check box stores "1" or "0" as text, a number box
// stores an int16 value, and a text box stores the text itself.
constexpr std::array<OptionBinding, 9> kBindings = {{
    {"chkLog", "Log", Kind::Check, OptionsPage::General},
    {"chkSearchChilds", "Childs", Kind::Check, OptionsPage::General},
    {"chkStartUp", "StartUp", Kind::Check, OptionsPage::Others},
    {"chkCloseHW", "CloseHW", Kind::Check, OptionsPage::More},
    {"txtCloseHW_Height", "CloseH", Kind::Number, OptionsPage::More},
    {"txtCloseHW_Width", "CloseW", Kind::Number, OptionsPage::More},
    {"chkPlay", "PlaySound", Kind::Check, OptionsPage::Others},
    {"txtPlay", "WaveSound", Kind::Text, OptionsPage::Others},
    {"txttime", "Time", Kind::Number, OptionsPage::More},
}};

// The controls that chkCloseHW switches on and off with it.
constexpr std::array<std::string_view, 4> kSizeControls = {"txtCloseHW_Height", "txtCloseHW_Width",
                                                           "opCloseHW_AND", "opCloseHW_OR"};

// A linear search of nine entries; it gives nullptr for controls without a setting, such as
// chkSafeMode.
const OptionBinding* BindingOf(std::string_view control) {
    for (const auto& binding : kBindings)
        if (binding.control == control) return &binding;
    return nullptr;
}

const SettingKey& KeyOf(const OptionBinding& binding) {
    for (const auto& key : kSettingKeys)
        if (key.name == binding.key) return key;
    // The bindings name keys of the table; a test holds them to it.
    return kSettingKeys.front();
}

// The key's in-memory value as the controls show it.
std::string ValueText(const Settings& values, const SettingKey& key) {
    // The branch is chosen by the member's type at compile time: strings are returned as they are,
    // int16 as decimal, and anything else as "1" or "0" by its truth.
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = values.*member;
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                return value;
            } else if constexpr (std::is_same_v<Value, std::int16_t>) {
                return std::to_string(value);
            } else {
                return value ? "1" : "0";
            }
        },
        key.member);
}

void SetTextValue(Settings& values, const SettingKey& key, const std::string& text) {
    // Writes only when the key's member is a string; any other member leaves the settings
    // unchanged.
    if (auto member = std::get_if<std::string Settings::*>(&key.member)) values.** member = text;
}

void SetNumberValue(Settings& values, const SettingKey& key, std::int16_t number) {
    if (auto member = std::get_if<std::int16_t Settings::*>(&key.member)) values.** member = number;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::span<const OptionBinding> OptionBindings() { return kBindings; }

std::optional<std::int16_t> OptionsDialog::LeadingNumber(std::string_view text) {
    // Blanks count nowhere, not even between digits ("5 00" is 500).
    std::string compact;
    for (char c : text)
        if (!IsBlank(c)) compact += c;
    std::size_t i = 0;
    // A sign counts only as the first non-blank character; "-" followed by no digits gives 0.
    const bool negative = i < compact.size() && compact[i] == '-';
    if (i < compact.size() && (compact[i] == '-' || compact[i] == '+')) ++i;
    // Digits beyond the range only make the number larger: stop counting them.
    constexpr double kBeyond = 1e6;
    double value = 0;
    for (; i < compact.size() && IsDigit(compact[i]); ++i) {
        // Once the value reaches 1e6, further digits are skipped, so "9999999999" stops at
        // 9999999, which is still out of range.
        if (value < kBeyond) value = value * 10 + (compact[i] - '0');
    }
    double fraction = 0;
    if (i < compact.size() && compact[i] == '.') {
        double scale = 0.1;
        for (++i; i < compact.size() && IsDigit(compact[i]); ++i, scale /= 10)
            fraction += (compact[i] - '0') * scale;
    }
    // Floor, not truncation: "12.7" gives 12 and "-3.5" gives -4. Text with no digits, such as
    // "abc", gives 0 rather than no value.
    const double number = std::floor(negative ? -(value + fraction) : value + fraction);
    // Only the int16 range yields nullopt, e.g. "40000".
    if (number < -32768 || number > 32767) return std::nullopt;
    return static_cast<std::int16_t>(number);
}

OptionsDialog::OptionsDialog(OptionsDialogContext context, OptionsView& view)
    : ctx_(std::move(context)), view_(view) {}

std::string OptionsDialog::Localized(const std::string& fallback, const char* section,
                                     const char* key) const {
    return ctx_.texts.LocalizedText(fallback, section, key);
}

void OptionsDialog::ApplyOptionsTexts() {
    const std::string title = Localized("Options", "Options", "100");
    // The title goes first and has a fixed fallback, since lblOptions is built from it with a
    // colon added.
    view_.applyCaptions({{"frmoptions", title}, {"lblOptions", title + ":"}});

    // Every other text keeps the control's own caption when the pack lacks it.
    const auto apply = [&](std::initializer_list<std::pair<const char*, const char*>> list) {
        std::vector<std::pair<std::string, std::string>> captions;
        for (const auto& [control, key] : list)
            captions.emplace_back(control, Localized(view_.caption(control), "Options", key));
        view_.applyCaptions(captions);
    };
    apply({{"chkSafeMode", "101"},
           {"lblSafeMode", "102"},
           {"chkLog", "103"},
           {"lblLog", "104"},
           {"chkSearchChilds", "105"},
           {"lblSearchChilds", "106"},
           {"cmdExit", "200"},
           {"cmdSave", "201"},
           {"op2", "300"},
           {"chkCloseHW", "301"},
           {"lblCloseHW_Height", "302"},
           {"lblCloseHW_Width", "303"},
           {"lblClose_Mode", "304"},
           {"opCloseHW_AND", "305"},
           {"opCloseHW_OR", "306"},
           {"cmddefault", "307"},
           {"lblCloseHW", "308"},
           {"lbltime", "309"}});
    // Runs after the batch above, so cmddefaulttime copies cmddefault's caption after it has been
    // localized.
    view_.applyCaptions({{"cmddefaulttime", view_.caption("cmddefault")}});
    apply({{"op3", "400"},
           {"cmddefaultsound", "307"},
           {"cmdDefaultStartUp", "307"},
           {"chkPlay", "401"},
           {"lblPlay", "402"},
           {"lblStartUp", "403"},
           {"chkStartUp", "404"}});
}

void OptionsDialog::Open() {
    ApplyOptionsTexts();
    // Edits that were never saved are dropped here.
    ctx_.settings.LoadSettings();
    Settings& v = values();

    // The form as it is designed, before the settings reach it.
    view_.setTimeWarning("");
    view_.setSaveError("");
    EnableSizeControls(false);
    view_.setEnabled("cmdplay", false);
    view_.setEnabled("chkTransparency", false);
    // AND is the design default; the close mode read below then selects one of the two.
    view_.setChecked("opCloseHW_AND", true);

    // A check box that is not ticked stays as the form has it: only a change
    // has an effect, so a flag that is neither "0" nor "1" is left as it is.
    const auto tick = [&](std::string_view control) {
        view_.setChecked(control, true);
        CheckClicked(control, true);
    };
    // Safe mode comes from the runtime values, not from Settings, and CheckClicked routes it to
    // setSafeMode instead of to a key.
    if (v.Log == "1") tick("chkLog");
    if (v.Childs == "1") tick("chkSearchChilds");
    if (ctx_.runtime.SafeModeFlag == "1") tick("chkSafeMode");
    if (v.StartUp == "1") tick("chkStartUp");
    const bool andMode = v.CloseMode == "1";
    view_.setChecked(andMode ? "opCloseHW_AND" : "opCloseHW_OR", true);
    // Called even for OR, so CloseMode is rewritten as "0" when it held anything other than "1".
    CloseModeClicked(andMode);
    view_.setEnabled("txtPlay", v.PlaySound == "1");
    if (v.CloseHW == "1") tick("chkCloseHW");
    // Number and text boxes get their stored value and pass through TextChanged, which records
    // txttime for Save and enables cmdplay only when the sound file exists. The check boxes were
    // handled above, except chkPlay, which is ticked here after txtPlay was enabled from
    // PlaySound.
    for (const auto& binding : kBindings) {
        if (binding.kind == Kind::Check) {
            if (binding.control == "chkPlay" && v.PlaySound == "1") tick("chkPlay");
            continue;
        }
        const std::string text = ValueText(v, KeyOf(binding));
        view_.setText(binding.control, text);
        TextChanged(binding.control, text);
    }

    view_.setChecked("chkShadow", v.Shadow);
    // The Graphics page is offered only on the NT family.
    view_.setPageAvailable(OptionsPage::Graphics, ctx_.runtime.IsNtFamily);
    view_.showPage(OptionsPage::General);
}

void OptionsDialog::PageClicked(OptionsPage page) { view_.showPage(page); }

void OptionsDialog::EnableSizeControls(bool enabled) {
    for (std::string_view control : kSizeControls) view_.setEnabled(control, enabled);
}

void OptionsDialog::CheckClicked(std::string_view control, bool checked) {
    if (control == "chkSafeMode") {
        // An empty setSafeMode callback makes the click do nothing.
        if (ctx_.setSafeMode) ctx_.setSafeMode(checked);
        return;
    }
    if (control == "chkShadow") {
        ctx_.system.ShadowChecked(checked);
        return;
    }
    const OptionBinding* binding = BindingOf(control);
    // Text and number controls, and unknown names, are ignored here.
    if (!binding || binding->kind != Kind::Check) return;
    SetTextValue(values(), KeyOf(*binding), checked ? "1" : "0");
    if (control == "chkPlay") view_.setEnabled("txtPlay", checked);
    if (control == "chkCloseHW") EnableSizeControls(checked);
}

void OptionsDialog::TextChanged(std::string_view control, const std::string& text) {
    const OptionBinding* binding = BindingOf(control);
    if (!binding) return;
    if (binding->kind == Kind::Number) {
        // Kept as typed, even when out of range, so Save judges the text and not the last value
        // that fitted.
        if (control == "txttime") timeText_ = text;
        // The form refuses a keystroke that leaves the range; the setting keeps
        // the last number that fitted.
        if (const auto number = LeadingNumber(text))
            SetNumberValue(values(), KeyOf(*binding), *number);
    } else if (binding->kind == Kind::Text) {
        SetTextValue(values(), KeyOf(*binding), text);
        // FileExists decides cmdplay on every keystroke, so a half-typed path disables it.
        if (control == "txtPlay") view_.setEnabled("cmdplay", FileExists(text));
    }
}

void OptionsDialog::CloseModeClicked(bool andMode) { values().CloseMode = andMode ? "1" : "0"; }

// SetCheck and SetText drive the view and the handler together, as a user's click or typing would,
// so the defaults below also update the settings and the dependent controls.
void OptionsDialog::SetCheck(std::string_view control, bool checked) {
    view_.setChecked(control, checked);
    CheckClicked(control, checked);
}

void OptionsDialog::SetText(std::string_view control, const std::string& text) {
    view_.setText(control, text);
    TextChanged(control, text);
}

void OptionsDialog::DefaultSizes() {
    SetText("txtCloseHW_Height", "300");
    SetText("txtCloseHW_Width", "300");
}

void OptionsDialog::DefaultTime() { SetText("txttime", "500"); }

void OptionsDialog::DefaultSound() {
    // The default sound is Close.wav in the program folder; cmdplay becomes available only if that
    // file exists there.
    SetText("txtPlay", JoinPath(ctx_.programFolder, "Close.wav"));
}

void OptionsDialog::DefaultStartUp() { SetCheck("chkStartUp", false); }

void OptionsDialog::Play() {
    if (ctx_.playSound) ctx_.playSound();
}

void OptionsDialog::Save() {
    const auto time = LeadingNumber(timeText_);
    // An empty box or "0" gives a number below 1, and "40000" gives no number at all; either way
    // the settings are not saved.
    const bool timeValid = time && *time >= 1;
    bool saved = false;
    if (timeValid) {
        saved = ctx_.settings.SaveSettings();
    } else {
        view_.setTimeWarning(
            Localized("The Search Refresh Time value is not valid!", "Dialogs", "118"));
        view_.showPage(OptionsPage::More);
        view_.selectTimeBox();
    }
    // Applied even when the time was refused, so the start-up choice takes effect without the
    // settings file being written.
    const bool registered = ctx_.system.SetRunAtStartUp(values().StartUp == "1");

    // The options stay in force in memory whatever happens to the files; the
    // dialog stays open to say what did not take, rather than close as if it had.
    std::string error;
    if (timeValid && !saved) {
        error = "The settings could not be saved in " + ctx_.settings.path() +
                ". They stay in force until the program ends.";
    }
    if (!registered) {
        if (!error.empty()) error += "\n";
        error += values().StartUp == "1"
                     ? "The program could not be set to start with the desktop session."
                     : "The program's start with the desktop session could not be removed.";
    }
    view_.setSaveError(error);
    // Any failure leaves the dialog open, with the time warning or the error shown.
    if (timeValid && saved && registered) view_.closeDialog();
}

void OptionsDialog::CloseWithoutSaving() { view_.closeDialog(); }

}  // namespace popsweep
