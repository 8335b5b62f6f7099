// The Add New Title dialog's logic (form frmaddurl): a rule typed by hand, its
// text and position, added to the personal rules; in Modify mode the rule
// selected in the main list is replaced.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dialogs/rule_dialogs.h"

namespace popsweep {

class AddTitleView {
public:
    virtual ~AddTitleView() = default;
    // Captions by object name; "frmaddurl" is the window's own.
    virtual void setCaption(const std::string& objectName, const std::string& text) = 0;
    virtual void showText(const std::string& text) = 0;
    virtual void showPosition(TextPosition position) = 0;
    virtual void setAddEnabled(bool enabled) = 0;
    // Closes and discards the dialog.
    virtual void unload() = 0;
};

class AddTitleDialog {
public:
    AddTitleDialog(RuleDialogPorts ports, MainRuleSelection& mainList, AddTitleView& view);

    // A fresh dialog: captions from the language pack, empty text, Middle,
    // Add disabled, Add mode.
    void Load();
    // What the main window's Modify does before it shows the dialog: the text
    // of its Window Title box, the toggle of the selected entry's marker, and
    // the Modify captions.
    void PrepareModify(const std::string& ruleText, char marker);

    // Modify mode: the Add button carries the language pack's Modify caption.
    bool ModifyMode() const;

    void TextChanged(const std::string& text);
    void PositionChosen(TextPosition position);
    // The Add button or Enter: adds (and in Modify mode removes the rule that
    // is selected in the main list now), then closes. Nothing while the text
    // is empty.
    void Add();

    const std::string& text() const { return text_; }
    TextPosition position() const { return position_; }
    bool addEnabled() const { return addEnabled_; }
    const std::string& caption(const std::string& objectName) const;

    // The captions the form is designed with, by object name.
    static const std::vector<std::pair<std::string, std::string>>& DesignCaptions();

private:
    void ApplyAddTitleTexts();
    void setCaption(const std::string& objectName, const std::string& text);
    void setText(const std::string& text);

    RuleDialogPorts ports_;
    MainRuleSelection& mainList_;
    AddTitleView& view_;
    std::vector<std::pair<std::string, std::string>> captions_;
    std::string text_;
    TextPosition position_ = TextPosition::Middle;
    bool addEnabled_ = false;
};

}  // namespace popsweep
