/*
 * Prints message requests readably for test failures, answers message boxes from a script while
 * recording them, and logs main window closes and event lookups.
 */
#include "support/fake_ports.h"

#include <algorithm>

namespace popsweep {

void PrintTo(const MessageRequest& r, std::ostream* out) {
    // Indexed by the icon's enumerator value, so this order must follow the icon enumeration's
    // order.
    static const char* const icons[] = {"error", "warning", "question", "information", "none"};
    *out << "{" << icons[static_cast<int>(r.icon)] << ", "
         << (r.buttons == MessageButtons::Ok ? "Ok" : "YesNo") << ", title \"" << r.title
         << "\", text \"" << r.text << "\"}";
}

}  // namespace popsweep

namespace popsweep::test {

MessageAnswer FakeMessageBoxes::show(const MessageRequest& request) {
    shown.push_back(request);
    // Runs after the request is recorded, so the hook already finds it in shown.
    if (whileShown) whileShown();
    if (!answers.empty()) {
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Script empty: Ok boxes get Ok, any other buttons get No.
    return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
}

void FakeMainView::closeAllWindows() {
    log("close windows");
    // The hook runs after the log entry, so events show the close before anything onClose does.
    if (onClose) onClose();
}

bool FakeMainView::saw(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
}

}  // namespace popsweep::test
