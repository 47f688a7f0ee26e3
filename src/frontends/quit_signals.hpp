#pragma once
// The signals that end a run (SIGTERM, SIGHUP, SIGQUIT, SIGINT), caught for
// a front end without a terminal: the first one is noted, so that the run
// ends as a quit does; a second one ends the process at once. Signal
// handlers are process-wide, so one of these exists at a time.
#include <memory>

namespace frontends {

class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The first that came, else 0.
    int caught() const;
    // Readable from the moment one came on; -1 when no pipe could be made.
    // Made when first asked for: most runs never wait on it.
    int wake_descriptor() const;

private:
    mutable int wake_read_ = -1;
    mutable int wake_write_ = -1;
    mutable bool wake_asked_ = false;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace frontends
