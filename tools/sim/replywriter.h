#pragma once

#include "faultinjector.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Carries out a reply plan: each chunk is written after its delay, counted from the previous one.
// The timers belong to `context`, so nothing is written once the line or socket is gone.
namespace nimbal::sim {

using LineHandler = std::function<ReplyPlan(const QByteArray &line)>;

inline void writePlan(QObject *context, const ReplyPlan &plan, const std::function<void(const QByteArray &)> &write)
{
    int at = 0;
    for (const ReplyChunk &chunk : plan) {
        at += chunk.delayMs;
        if (at == 0)
            write(chunk.bytes);
        else
            QTimer::singleShot(at, context, [write, bytes = chunk.bytes] { write(bytes); });
    }
}

} // namespace nimbal::sim
