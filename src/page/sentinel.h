// The address the product form submits to. It is never fetched: the browser
// view recognises it, cancels the navigation and reads the form's fields from
// the query. The form and the view must agree on it, so it lives only here.
#pragma once

// The reserved .invalid domain can never resolve, so a submission that slips
// past the view goes nowhere.
inline constexpr char kSentinelAction[] = "http://larkspan.invalid/activate";
