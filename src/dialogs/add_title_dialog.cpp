/*
 * Drives the Add New Title form: it keeps the captions by object name, the typed text and the
 * chosen position, and passes each change on to AddTitleView. Load or PrepareModify sets the form
 * up, and TextChanged enables Add only for non-empty text. Add composes the rule and hands it to
 * the rule store; in Modify mode it then removes the rule now selected in the main list, and
 * closes the view. Modify mode has no flag of its own: it is read from the cmdAdd caption that
 * PrepareModify sets.
 */
#include "dialogs/add_title_dialog.h"

#include <algorithm>

#include "base/localized_text.h"
#include "rules/rule_store.h"

namespace popsweep {

const std::vector<std::pair<std::string, std::string>>& AddTitleDialog::DesignCaptions() {
    static const std::vector<std::pair<std::string, std::string>> captions = {
        {"frmaddurl", "Add New Title"},
        {"Etiqueta", "Remember to make it case sensitive or it will not work correctly"},
        {"frametitle", "Window Title: "},
        {"cmdAdd", "&Add"},
        {"cmdCancel", "&Cancel"},
        {"lblPosition", "Position of the text"},
        {"chkStart", "&Start"},
        {"chkMiddle", "&Middle"},
        {"chkEnd", "&End"},
    };
    return captions;
}

AddTitleDialog::AddTitleDialog(RuleDialogPorts ports, MainRuleSelection& mainList,
                               AddTitleView& view)
    : ports_(ports), mainList_(mainList), view_(view), captions_(DesignCaptions()) {}

// An unknown name gives a shared empty string, so the returned reference stays valid after the
// call.
const std::string& AddTitleDialog::caption(const std::string& objectName) const {
    static const std::string none;
    const auto it = std::find_if(captions_.begin(), captions_.end(),
                                 [&](const auto& entry) { return entry.first == objectName; });
    return it == captions_.end() ? none : it->second;
}

void AddTitleDialog::setCaption(const std::string& objectName, const std::string& text) {
    // Every entry with that name is updated; a name that is not in the design list reaches only
    // the view.
    for (auto& [name, caption] : captions_) {
        if (name == objectName) caption = text;
    }
    view_.setCaption(objectName, text);
}

void AddTitleDialog::Load() {
    ApplyAddTitleTexts();
    setText("");
    PositionChosen(TextPosition::Middle);
}

void AddTitleDialog::ApplyAddTitleTexts() {
    const TextLookup& t = ports_.texts;
    setCaption("frmaddurl", t.LocalizedText("Add New Title", "Add", "100"));
    setCaption("Etiqueta",
               t.LocalizedText("Remember to make it case sensitive or it will not work correctly",
                               "Add", "101"));
    setCaption("frametitle", t.LocalizedText("Window Title:", "Add", "102") + " ");
    setCaption("cmdAdd", t.LocalizedText("&Add", "Add", "103"));
    setCaption("cmdCancel", t.LocalizedText("&Cancel", "Add", "104"));
    // These keep the caption they have when the pack does not supply one.
    setCaption("lblPosition", t.LocalizedText(caption("lblPosition"), "Add", "105"));
    setCaption("chkStart", t.LocalizedText(caption("chkStart"), "Add", "106"));
    setCaption("chkMiddle", t.LocalizedText(caption("chkMiddle"), "Add", "107"));
    setCaption("chkEnd", t.LocalizedText(caption("chkEnd"), "Add", "108"));
}

void AddTitleDialog::PrepareModify(const std::string& ruleText, char marker) {
    setText(ruleText);
    PositionChosen(PositionOfMarker(marker, position_));
    const std::string modify = ports_.texts.LocalizedText("&Modify", "MAIN", "102");
    setCaption("cmdAdd", modify);
    // The fallback "MModify" becomes "Modify" once substr(1) drops its first character; a pack's
    // text loses its first character too, and an empty text stays empty.
    const std::string window = ports_.texts.LocalizedText("MModify", "MAIN", "102");
    setCaption("frmaddurl", window.empty() ? window : window.substr(1));
}

bool AddTitleDialog::ModifyMode() const {
    // Looks the text up in the pack again, so it matches the caption that PrepareModify set from
    // the same lookup.
    return caption("cmdAdd") == ports_.texts.LocalizedText("&Modify", "MAIN", "102");
}

void AddTitleDialog::setText(const std::string& text) {
    view_.showText(text);
    TextChanged(text);
}

void AddTitleDialog::TextChanged(const std::string& text) {
    text_ = text;
    addEnabled_ = !text_.empty();
    view_.setAddEnabled(addEnabled_);
}

void AddTitleDialog::PositionChosen(TextPosition position) {
    position_ = position;
    view_.showPosition(position);
}

void AddTitleDialog::Add() {
    if (text_.empty()) return;
    // The mode is read before the rule store can show a box: nothing the user
    // does meanwhile changes what this confirmation means.
    const bool modify = ModifyMode();
    ports_.rules.AddRule(ComposeRule(position_, text_), 1);
    if (modify) {
        // The entry selected now: the insertion above moved it one place down
        // with its selection, and the user may have chosen another meanwhile.
        const int selected = mainList_.selectedRule();
        // A negative index means nothing is selected, and then only the addition takes place.
        if (selected >= 0) ports_.rules.RemoveRuleAt(selected);
    }
    mainList_.clearWindowTitleBox();
    ports_.rules.RefrescarNumReglas();
    view_.unload();
}

}  // namespace popsweep
