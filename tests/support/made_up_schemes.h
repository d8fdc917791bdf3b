// A made-up table of protected schemes (see rules/line_comments.h), for the
// build of the rules and every implementation that the scheme tests run
// over a second time: a longer reach, three schemes that both kinds protect
// outright (sharing some bytes, not others), a short one and one that asks
// for bytes after its "//" in both kinds, and the script-only ones. The most
// asked for after "//" stays two bytes, which the slacks are made for.
inline constexpr ProtectedScheme kProtectedSchemes[] = {
    {"http6:", "", false}, {"ftps6:", "", false}, {"sftp6:", "", false}, {"ws:", "", false},
    {"data:", "x", false}, {"sapp:", "s", true},  {"tg:", "ms", true},   {"iber:", "fo", true},
};
