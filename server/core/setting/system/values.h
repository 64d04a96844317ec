// The value types the system-setting section records are built from, with
// their JSON decoding rules, one file pair each. A value that breaks its
// rule stops the decoding of its record with the rule's message.
#pragma once

#include "server/config/secret.h"
#include "server/core/generic/duration.h"
#include "server/core/setting/system/cidr.h"
#include "server/core/setting/system/encrypted_attribute.h"
#include "server/core/setting/system/mail.h"
#include "server/core/setting/system/string_array.h"
#include "server/core/setting/system/url.h"
#include "server/core/setting/system/x509.h"
#include "server/core/setting/system/xml.h"

namespace server::core::setting::system {

using config::Secret;
using generic::Duration;

}  // namespace server::core::setting::system
