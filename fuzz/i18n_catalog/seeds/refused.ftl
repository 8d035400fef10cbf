# @param {str} $x-y
a = { $x }
a = again
-t = ‮
