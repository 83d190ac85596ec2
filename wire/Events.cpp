// Building and recognising event names from the vocabulary table.
#include "wire/Events.h"

namespace wire {

// Splices variable parts around an event's table text to build a name, and scans the same table to
// recognise a received one.
std::string EventText(Event e, std::string_view detail) {
    std::string out(Entry(e).text);
    out += detail;
    return out;
}

std::string EventText(Event e, std::string_view before, std::string_view after) {
    std::string out(before);
    out += Entry(e).text;
    out += after;
    return out;
}

std::optional<Event> ParseEvent(std::string_view olay) {
    // An empty name returns Location here, since that row's text is empty, rather than nullopt.
    for (const EventEntry& s : kEvents)
        if (s.form == EventForm::kExact && s.text == olay) return s.id;
    const EventEntry* best = nullptr;
    for (const EventEntry& s : kEvents)
        if (s.form == EventForm::kPrefix && olay.starts_with(s.text) && (!best || s.text.size() > best->text.size()))
            best = &s;
    if (best) return best->id;
    // Runs last because ">" also occurs inside prefix texts: "Consent info update > 1" has to be
    // caught above or it would come back as ButtonClicked.
    for (const EventEntry& s : kEvents)
        if (s.form == EventForm::kJoined && olay.find(s.text) != std::string_view::npos) return s.id;
    return std::nullopt;
}

}  // namespace wire
