// The program's one way of asking or telling the user something in a box.
// The forms show a real message box; tests answer with a scripted fake.
#pragma once

#include <string>

namespace popsweep {

enum class MessageIcon { Error, Warning, Question, Information, None };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    std::string text;
    std::string title;
    MessageIcon icon = MessageIcon::Error;
    MessageButtons buttons = MessageButtons::Ok;

    bool operator==(const MessageRequest&) const = default;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally and returns the button the user chose.
    virtual MessageAnswer show(const MessageRequest& request) = 0;
};

}  // namespace popsweep
