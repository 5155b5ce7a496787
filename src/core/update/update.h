// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "update/updatemanifest.h"

#include <QUrl>
#include <QCoroTask>

#include <optional>

namespace brindle {

// Fetches the manifest and returns the offer, if any. Throws Failure for
// any failed step; the caller reports it on the console only.
QCoro::Task<std::optional<UpdateOffer>> getUpdate(QUrl manifest = manifestUrl());

} // namespace brindle
