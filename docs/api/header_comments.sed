# Doxygen input filter for the contract headers: their plain comments are the reference's text.
# A file's opening comment describes the file; a comment on lines of its own documents the
# declaration below it; a comment after a declaration on its line documents that declaration.
# Angle brackets, ampersands, backslashes, at signs and hashes in comments are text, not markup.
# The hold space carries the code before a trailing comment while the comment is escaped.
/^[[:space:]]*\/\/ *[-=]\{8,\}/{
  s|.*||
  b
}
/^[[:space:]]*\/\//{
  x
  s|.*||
  x
  b escape
}
/[;,{][[:space:]]*\/\/ /{
  h
  s|^.*[;,{][[:space:]]*// ||
  x
  s|\([;,{][[:space:]]*\)// .*$|\1///< |
  x
  b escape
}
b
:escape
s|&|\&amp;|g
s|<|\&lt;|g
s|>|\&gt;|g
s|\\|\\\\|g
s|@|\\@|g
s|#|\\#|g
x
/^$/{
  x
  s|^\([[:space:]]*\)//|\1///|
  1s|^|/// @file\n|
  b
}
G
s|\n||
x
s|.*||
x
