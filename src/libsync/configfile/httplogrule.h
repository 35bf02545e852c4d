#pragma once

namespace HVX {

// Switches the logging rule "sync.httplogger=true" that lets the HTTP request log through.
void setHttpLogRuleEnabled(bool enabled);

}
