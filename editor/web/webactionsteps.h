#pragma once

#include "web/weblimits.h"
#include "web/webservice.h"

#include <QString>
#include <QStringList>

namespace quillon::veldtan {

// How an action ended. Text is its own closing status when it has one (a
// directory that is offline); the others are told with the list's count.
struct WebOutcome
{
    enum Kind { Done, Cancelled, Offline };
    Kind Ending = Done;
    QString Text;
    int Requests = 0;
    int FailedRequests = 0;
};

// What an action's script works with, on the action's own thread.
class WebActionSteps
{
public:
    virtual ~WebActionSteps() = default;
    // The page's text; "" when the request failed or the action was cancelled.
    virtual QString Fetch(const QString& address) = 0;
    virtual bool Cancelled() const = 0;
    virtual void Status(const QString& text) = 0;
    virtual void Progress(qint64 done, qint64 total) = 0;
    virtual void Links(const QStringList& links) = 0;
    // The service now searched, so the site list can show it.
    virtual void Service(WebService service) = 0;
    virtual const WebLimits& Limits() const = 0;
};

} // namespace quillon::veldtan
