#pragma once
// Loading what movies ask for: variables and XML from files next to the
// movie, and opening URLs. A load is queued and completes after the frame's
// scripts (DeliverLoads), never inside the script that asked for it; a
// file that cannot be read reaches the movie's failure callbacks.
#include <string>

#include "avm1/runtime.h"

namespace vlm::avm1 {

// Reads url through the host's FileService after the current scripts,
// then calls target.onData(text), or onData(undefined) when it cannot be
// read (LoadVars, XML and objects built on them).
void QueueDataLoad(Runtime& rt, Object* target, const std::string& url);
// loadVariables: the variables of the file at url are set on the clip,
// which then gets its data event.
void QueueClipVariables(Runtime& rt, Object* clip, const std::string& url);
// A movie for a clip or a level number (clip), for a MovieClipLoader or
// (loader null) loadMovie.
void QueueMovieLoad(Runtime& rt, Object* loader, const Value& clip, const std::string& url);
// Completes the loads queued before this call; loads that their callbacks
// queue wait for the next call.
void DeliverLoads(Runtime& rt);

// getURL to a window: http:, https: and mailto: go to the host's
// UrlService; javascript: and other schemes are ignored.
void OpenUrl(Runtime& rt, const std::string& url, const std::string& target);
// True for the URL schemes handed to the host by OpenUrl.
bool IsOpenableUrl(const std::string& url);

// Form-encoded variables ("a=1&b=two%20words") set on target.
void DecodeVariables(Runtime& rt, Object* target, const std::string& text);

void InstallXmlLoading(Runtime& rt, Object* xmlProto);
void InstallSharedObject(Runtime& rt);
// Writes every shared object the movie opened, as the movie ends.
void FlushSharedObjects(Runtime& rt);

}  // namespace vlm::avm1
