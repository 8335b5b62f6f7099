/*
 * Builds the four Options pages as QFrame subclasses, each laying out its controls with the
 * protected add helpers and ending with bindControls(). Create is the only way to obtain a page.
 * bindControls walks OptionBindings() for this page's entries and connects a check box's clicks or
 * a line edit's text changes to checkClicked and textEdited, by object name. The setters find
 * controls by that same name and block their signals, so values the logic loads are not reported
 * as edits. Buttons report their name through buttonClicked, and the More page's radio buttons
 * report through closeModeClicked.
 */
#include "ui/dialogs/options_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>

namespace popsweep {

namespace {

// A string_view need not end in a null, so its size is passed explicitly.
QString Name(std::string_view control) {
    return QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size()));
}

// A number box takes any keystroke that leaves a number the setting can hold:
// one beyond the 16-bit range is refused.
class SettingNumberValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Returns only Acceptable or Invalid, never Intermediate. A keystroke is either kept, when the
    // resulting text passes LeadingNumber, or refused outright.
    State validate(QString& input, int&) const override {
        return OptionsDialog::LeadingNumber(input.toStdString()) ? Acceptable : Invalid;
    }
};

class GeneralPage : public OptionsPageWidget {
public:
    explicit GeneralPage(QWidget* parent)
        : OptionsPageWidget(OptionsPage::General, "frameop1", parent) {
        // Each check box is followed by its grey, indented explanation; & marks the mnemonic
        // letter.
        addCheck("chkSafeMode", tr("&Safe Mode"));
        addLabel("lblSafeMode",
                 tr("When this option is enabled, PopSweep keeps new windows from opening."), true);
        addCheck("chkLog", tr("&Log Activity"));
        addLabel("lblLog",
                 tr("With this mode ON, all Ad-closing activity will be logged into popsweep.log"),
                 true);
        addCheck("chkSearchChilds", tr("Search for &Dependent Windows"));
        addLabel("lblSearchChilds",
                 tr("PopSweep Zavere will search for dependent windows (those annoying and "
                    "persistent child windows: if this option is not checked, a dependent window "
                    "closes ONLY when its parent window closes). As a drawback, checking this "
                    "option slows down the program."),
                 true);
        layout_->addStretch();
        // Called last in every page: it finds controls with findChild, which only sees children
        // that already exist.
        bindControls();
    }
};

class MorePage : public OptionsPageWidget {
public:
    explicit MorePage(QWidget* parent) : OptionsPageWidget(OptionsPage::More, "frameop2", parent) {
        addCheck("chkCloseHW", tr("&Close All Windows Smaller than..."));
        auto* grid = new QGridLayout;
        // The 20-pixel left margin indents the size rows under their check box, like the
        // explanation labels.
        grid->setContentsMargins(20, 0, 0, 0);
        layout_->addLayout(grid);
        const auto sizeRow = [&](int row, const char* label, const QString& caption,
                                 const char* box, const char* unit) {
            auto* text = new QLabel(caption, this);
            text->setObjectName(label);
            grid->addWidget(text, row, 0);
            // The number box goes in column 1, between its caption in column 0 and the px. unit in
            // column 2.
            grid->addWidget(addNumberBox(box), row, 1);
            auto* px = new QLabel(tr("px."), this);
            px->setObjectName(unit);
            grid->addWidget(px, row, 2);
        };
        sizeRow(0, "lblCloseHW_Height", tr("Height:"), "txtCloseHW_Height", "lblpix1");
        sizeRow(1, "lblCloseHW_Width", tr("Width:"), "txtCloseHW_Width", "lblpix2");
        auto* mode = new QLabel(tr("Closing Mode:"), this);
        mode->setObjectName("lblClose_Mode");
        // A gap between the sizes and the mode.
        grid->setColumnMinimumWidth(3, 24);
        grid->addWidget(mode, 0, 4);
        auto* andMode = new QRadioButton(tr("&AND Mode"), this);
        andMode->setObjectName("opCloseHW_AND");
        // AND is the mode shown until the logic loads one; setChecked also reaches radio buttons.
        andMode->setChecked(true);
        auto* orMode = new QRadioButton(tr("&OR Mode"), this);
        orMode->setObjectName("opCloseHW_OR");
        auto* modes = new QHBoxLayout;
        modes->addWidget(andMode);
        modes->addWidget(orMode);
        grid->addLayout(modes, 1, 4);
        // Column 5 takes all spare width, so columns 0 to 4 stay packed to the left.
        grid->setColumnStretch(5, 1);
        // bindControls connects only check boxes and line edits, so the two modes report here
        // instead: true for AND, false for OR.
        connect(andMode, &QRadioButton::clicked, this, [this] { emit closeModeClicked(true); });
        connect(orMode, &QRadioButton::clicked, this, [this] { emit closeModeClicked(false); });
        auto* sizeDefault = new QHBoxLayout;
        sizeDefault->addStretch();
        sizeDefault->addWidget(addButton("cmddefault", tr("&Default")));
        layout_->addLayout(sizeDefault);
        addLabel("lblCloseHW",
                 tr("With AND mode enabled, Popsweep will close all windows with X and Y pixels. "
                    "With OR mode enabled, PopSweep will close only those Windows with X or Y "
                    "pixels."),
                 true);

        auto* timeRow = new QHBoxLayout;
        auto* time = new QLabel(tr("Search Refresh Time:"), this);
        time->setObjectName("lbltime");
        timeRow->addWidget(time);
        timeRow->addWidget(addNumberBox("txttime"));
        auto* ms = new QLabel(tr("ms."), this);
        ms->setObjectName("lblms");
        timeRow->addWidget(ms);
        timeRow->addStretch();
        timeRow->addWidget(addButton("cmddefaulttime", tr("&Default")));
        layout_->addLayout(timeRow);

        // Empty and hidden when built; bold dark red once it has text to show.
        QLabel* warning = addLabel("lblaviso", QString());
        warning->setAlignment(Qt::AlignCenter);
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        warning->setStyleSheet("color: #8b0000;");
        warning->hide();
        layout_->addStretch();
        bindControls();
    }
};

class OthersPage : public OptionsPageWidget {
public:
    explicit OthersPage(QWidget* parent)
        : OptionsPageWidget(OptionsPage::Others, "frameop3", parent) {
        addCheck("chkPlay", tr("&Play this Sound when a Window is Closed..."));
        auto* soundRow = new QHBoxLayout;
        soundRow->setContentsMargins(20, 0, 0, 0);
        // A plain line edit without the number validator, so any path can be typed.
        auto* path = new QLineEdit(this);
        path->setObjectName("txtPlay");
        // Stretch factor 1 gives the path all the width the two buttons leave.
        soundRow->addWidget(path, 1);
        soundRow->addWidget(addButton("cmdplay", tr("P&lay")));
        soundRow->addWidget(addButton("cmddefaultsound", tr("&Default")));
        layout_->addLayout(soundRow);
        addLabel("lblPlay",
                 tr("If your soundcard is not Full Duplex and you're playing any other media "
                    "sound, this wave file will not be played"),
                 true);
        auto* startRow = new QHBoxLayout;
        // Made here instead of with addCheck so that it shares a row with its Default button.
        auto* startUp = new QCheckBox(tr("&Run at Windows StartUp..."), this);
        startUp->setObjectName("chkStartUp");
        startRow->addWidget(startUp);
        startRow->addStretch();
        startRow->addWidget(addButton("cmdDefaultStartUp", tr("&Default")));
        layout_->addSpacing(8);
        layout_->addLayout(startRow);
        addLabel("lblStartUp",
                 tr("This option writes a key into the Windows Registry. UNCHECK this option "
                    "before uninstalling this program!!!"),
                 true);
        layout_->addStretch();
        bindControls();
    }
};

class GraphicsPage : public OptionsPageWidget {
public:
    explicit GraphicsPage(QWidget* parent)
        : OptionsPageWidget(OptionsPage::Graphics, "frameop4", parent) {
        addCheck("chkShadow", tr("Show a &Drop Shadow under the Windows"));
        addLabel("Label1",
                 tr("The shadow stays until the program ends, even when this option is unchecked."),
                 true);
        // Disabled when built; the label beneath explains why.
        addCheck("chkTransparency", tr("&Set Windows Transparency to..."))->setEnabled(false);
        addLabel("Label2", tr("Not available yet."), true);
        layout_->addStretch();
        bindControls();
    }
};

}  // namespace

// layout_ is installed as the frame's layout before any derived constructor adds to it.
OptionsPageWidget::OptionsPageWidget(OptionsPage page, const char* objectName, QWidget* parent)
    : QFrame(parent), layout_(new QVBoxLayout(this)), page_(page) {
    setObjectName(objectName);
    setFrameShape(QFrame::StyledPanel);
}

OptionsPageWidget* OptionsPageWidget::Create(OptionsPage page, QWidget* parent) {
    switch (page) {
        case OptionsPage::General:
            return new GeneralPage(parent);
        case OptionsPage::More:
            return new MorePage(parent);
        case OptionsPage::Others:
            return new OthersPage(parent);
        case OptionsPage::Graphics:
            return new GraphicsPage(parent);
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

QCheckBox* OptionsPageWidget::addCheck(const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    layout_->addWidget(box);
    return box;
}

// Word-wrapped for the long texts. An explanation label is indented 20 pixels, has 6 pixels of
// space below, and takes the disabled text colour, so it looks grey while staying enabled.
QLabel* OptionsPageWidget::addLabel(const char* name, const QString& caption, bool explanation) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (explanation) {
        label->setContentsMargins(20, 0, 0, 6);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         palette.color(QPalette::Disabled, QPalette::WindowText));
        label->setPalette(palette);
    }
    layout_->addWidget(label);
    return label;
}

// Not added to layout_: callers place the box in their own grid or row. The validator is a child
// of the box and is deleted with it.
QLineEdit* OptionsPageWidget::addNumberBox(const char* name) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight);
    box->setMaximumWidth(70);
    box->setValidator(new SettingNumberValidator(box));
    return box;
}

// Not added to layout_ either. Because auto-default is off, Enter in a number box does not press
// the button. The name pointer is captured, so it must outlive the button; every caller passes a
// string literal.
QPushButton* OptionsPageWidget::addButton(const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, name] { emit buttonClicked(name); });
    return button;
}

// findChild searches all descendants. A bound name that matches neither a check box nor a line
// edit is left unconnected, and radio buttons never match here.
void OptionsPageWidget::bindControls() {
    for (const OptionBinding& binding : OptionBindings()) {
        if (binding.page != page_) continue;
        const QString name = Name(binding.control);
        if (auto* box = findChild<QCheckBox*>(name)) {
            connect(box, &QCheckBox::clicked, this,
                    [this, name](bool checked) { emit checkClicked(name, checked); });
        } else if (auto* text = findChild<QLineEdit*>(name)) {
            connect(text, &QLineEdit::textChanged, this,
                    [this, name](const QString& value) { emit textEdited(name, value); });
        }
    }
    // The check boxes with effects beyond their key.
    for (const char* name : {"chkSafeMode", "chkShadow"}) {
        // Only the General and Graphics pages find one of these names; the others skip the loop
        // body.
        if (auto* box = findChild<QCheckBox*>(name)) {
            connect(box, &QCheckBox::clicked, this,
                    [this, name](bool checked) { emit checkClicked(name, checked); });
        }
    }
}

// Matches check boxes and radio buttons alike. Returning false lets a caller tell that the control
// is not on this page.
bool OptionsPageWidget::setChecked(std::string_view control, bool checked) {
    auto* button = findChild<QAbstractButton*>(Name(control));
    if (!button) return false;
    // Blocked, so that no signal of the button reports a loaded value.
    const QSignalBlocker quiet(button);
    button->setChecked(checked);
    return true;
}

bool OptionsPageWidget::setText(std::string_view control, const QString& text) {
    auto* box = findChild<QLineEdit*>(Name(control));
    if (!box) return false;
    // setText emits textChanged, which bindControls turns into textEdited; blocking it keeps a
    // load from being stored back as an edit.
    const QSignalBlocker quiet(box);
    box->setText(text);
    return true;
}

bool OptionsPageWidget::setEnabled(std::string_view control, bool enabled) {
    // Matches any widget, labels and buttons included. Nothing is blocked, because enabling emits
    // no signal the page reports.
    auto* widget = findChild<QWidget*>(Name(control));
    if (!widget) return false;
    widget->setEnabled(enabled);
    return true;
}

}  // namespace popsweep
