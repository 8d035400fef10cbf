k = {$n ->
 [one] a
 *[other] b
}
-t = T
  .a = x
# c
m = {-t.a} {NUMBER($n)} {FAIL()}
