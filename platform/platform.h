#pragma once

#include <QString>

#include <memory>

class TMemoryTrim;
class TSingleInstance;
class TTerminationSignals;

// The one place that picks each platform feature's implementation for the
// system the program was built for.

// `name` names the lock; `folder` is where it lives, empty for the user's
// session folder (runtime folder, else the temporary folder).
std::unique_ptr<TSingleInstance> MakeSingleInstance(const QString& name,
                                                    const QString& folder = QString());
// At most one may exist at a time: signal dispositions are per process.
std::unique_ptr<TTerminationSignals> MakeTerminationSignals();
std::unique_ptr<TMemoryTrim> MakeMemoryTrim();
