#include "machine/dos/stand_in.hpp"

#include <algorithm>

namespace machine {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    // Both ends are given, so lengths must match too: "lha" equals "LHA", but "LH" does not.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        return up(x) == up(y);
    });
}

class FunctionStandIn : public StandIn {
public:
    FunctionStandIn(std::string name, std::string file_name, StandInMain main)
        : name_(std::move(name)), file_name_(std::move(file_name)), main_(std::move(main)) {}

    std::string_view name() const override { return name_; }
    std::string_view file_name() const override { return file_name_; }
    int run(Machine& m, std::span<const std::string> args, StandInIo& io) override { return main_(m, args, io); }

private:
    std::string name_;
    std::string file_name_;
    StandInMain main_;
};

}  // namespace

std::unique_ptr<StandIn> make_stand_in(std::string name, std::string file_name, StandInMain main) {
    return std::make_unique<FunctionStandIn>(std::move(name), std::move(file_name), std::move(main));
}

void StandInRegistry::add(std::unique_ptr<StandIn> program) {
    auto same = std::find_if(programs_.begin(), programs_.end(),
                             [&](const auto& p) { return same_name(p->name(), program->name()); });
    // The replacement takes over the old slot, so the order of programs stays; the old object is
    // destroyed. Only names are compared here, not file names.
    if (same != programs_.end())
        *same = std::move(program);
    else
        programs_.push_back(std::move(program));
}

StandIn* StandInRegistry::find(std::string_view name_or_file) const {
    // The earliest added match wins when two programs share a file name.
    for (const auto& p : programs_)
        if (same_name(p->name(), name_or_file) || same_name(p->file_name(), name_or_file)) return p.get();
    return nullptr;
}

}  // namespace machine
