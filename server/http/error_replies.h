#pragma once
// The one place where failures become error replies: the request's own faults (HttpError), the
// lookups' and the documents' error kinds, storage failures and anything unexpected each get their
// status and a message.

#include "http/router.h"

namespace tavro::server {

/// `handler`, with whatever it throws answered as {"error": message} under the failure's status.
/// Messages quote user input, so they are cut to a short length; the unexpected ones are logged
/// and answered without their text.
RouteHandler guarded(RouteHandler handler);

} // namespace tavro::server
