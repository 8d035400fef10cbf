# @param {str} $name - Display name
# @param {int} $count
hello = Hi { $name }, { $count ->
    [one] one { -brand.short }
   *[other] { NUMBER($count, profile: "n") } { welcome.title }
  }
    .title = { -brand(case: "x") }
-brand = Zarvo
    .short = Z
welcome = W
    .title = T { "\u0041" }
