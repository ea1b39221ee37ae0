;;; drux-mode.el --- DRUX literate sources, with druxls through eglot  -*- lexical-binding: t -*-
;; Load it from init.el: (load "/path/to/drux/editors/emacs/drux-mode.el")
;; Needs eglot (built into Emacs 29; a package before that).

(define-derived-mode drux-mode prog-mode "DRUX"
  "Major mode for DRUX literate sources; druxls gives the rest."
  (setq-local comment-start "% "))

(add-to-list 'auto-mode-alist '("\\.\\(q\\|qal\\|w\\)\\'" . drux-mode))
(add-to-list 'auto-mode-alist '("\\.ch\\'" . drux-mode))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(drux-mode "druxls")))

(add-hook 'drux-mode-hook #'eglot-ensure)

(provide 'drux-mode)
;;; drux-mode.el ends here
