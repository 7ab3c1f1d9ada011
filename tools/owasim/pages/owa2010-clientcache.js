a_oCC = {
fAS : {{AUTO_SIGNATURE}},
sSigHtml : '{{SIGNATURE_HTML}}',
sSigTxt : '{{SIGNATURE_TEXT}}',
iFmt : {{FORMAT}},
sFnt : '{{FONT}}'
};
