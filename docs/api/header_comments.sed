# Doxygen input filter for the contract headers: their plain comments are the reference's text.
# A file's opening comment describes the file; a comment on lines of its own documents the
# declaration below it; a comment after a declaration on its line documents that declaration.
# Angle brackets and backslashes in comments are text, not markup.
/^[[:space:]]*\/\/ *[-=]\{8,\}/{
  s|.*||
  b
}
/^[[:space:]]*\/\//{
  s|&|\&amp;|g
  s|<|\&lt;|g
  s|>|\&gt;|g
  s|\\|\\\\|g
  s|@|\\@|g
  s|#|\\#|g
  s|^\([[:space:]]*\)//|\1///|
  1s|^|/// @file\n|
  b
}
/[;,{][[:space:]]*\/\/ /{
  h
  s|^.*[;,{][[:space:]]*// ||
  s|&|\&amp;|g
  s|<|\&lt;|g
  s|>|\&gt;|g
  s|\\|\\\\|g
  s|@|\\@|g
  s|#|\\#|g
  x
  s|\([;,{][[:space:]]*\)// .*$|\1///< |
  G
  s|\n||
}
